#pragma once
// The board's host interface as the ISA bus shows it: a 32-port window at
// the jumpered base port and an 8-bit select port. Ports the board does not
// decode read 0xFFFF, as an empty bus does.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "board/dsp_processor.h"
#include "board/port_io.h"

namespace talvor::board {

struct BoardConfig {
    int processors = 1;        // 1: TALVOR, 4: PELMOR
    uint32_t io_base = 0x280;  // jumpered base of the 32-port window
    uint32_t select_port = 0x2A0;
};

class HostInterface {
  public:
    explicit HostInterface(const BoardConfig& config);

    const BoardConfig& config() const { return config_; }
    // Guards memory, registers and the DSP cores; the DSP threads hold it
    // while they execute a slice of instructions, so each host request
    // (made under lock_for_host) is atomic with respect to instructions.
    std::mutex& mutex() { return mutex_; }
    // Takes mutex() for a host request, telling the DSP threads that the
    // host waits so that they let it in between two slices.
    std::unique_lock<std::mutex> lock_for_host();
    // A host waits in lock_for_host for a DSP thread to hand the board over.
    bool host_waiting() const { return lock_waiters_.load(std::memory_order_relaxed) > 0; }
    // Something of the host's waits (a request in the mailbox or a host
    // waiting for the lock), for a DSP slice to poll while it runs: the
    // slice ends and its thread serves the mailbox or hands over.
    // While a page is published it is the page's count, which the client
    // beside it raises too. The caller holds mutex().
    const std::atomic<int>& host_waiting_count() const { return *waiting_word_.load(); }

    // Runs work(context) as one host request, atomic against the DSP. With
    // the board free it runs here; while a DSP thread holds the board, the
    // request goes into a mailbox that the holder serves itself at its next
    // poll boundary (serve_mailbox), so the DSP thread keeps the board and
    // the CPU and no hand-over is waited for. A request the holder has not
    // taken after a while is taken back and made under lock_for_host.
    using HostWork = void (*)(void* context);
    void host_request(HostWork work, void* context);
    template <typename Work>
    void host_request(Work& work) {
        host_request([](void* context) { (*static_cast<Work*>(context))(); }, &work);
    }
    // Runs the request waiting in the mailbox, if there is one; whether it
    // did. The caller holds mutex(). Every holder that may keep the board
    // for long (the DSP threads) calls it before it sleeps or lets go.
    bool serve_mailbox();
    // Serves the request of the client beside the published page, if one
    // waits (RegisterPage::serve); whether it did. The caller holds mutex().
    bool serve_client();

    // A DSP thread's hold on mutex(): while it blocks for the board it is
    // counted in dsp_waiting(), so that a thread that runs slice after slice
    // without sleeping hands the board over between two slices. Lockable,
    // so that dsp_wake() can wait with it.
    class DspLock {
      public:
        explicit DspLock(HostInterface& board) : board_(board) { lock(); }
        ~DspLock() {
            if (owns_) unlock();
        }
        DspLock(const DspLock&) = delete;
        DspLock& operator=(const DspLock&) = delete;
        void lock();
        void unlock() {
            owns_ = false;
            board_.mutex_.unlock();
        }
        // Takes the board only when it is free, never counted as waiting.
        bool try_lock() {
            owns_ = board_.mutex_.try_lock();
            return owns_;
        }
        bool owns() const { return owns_; }

      private:
        HostInterface& board_;
        bool owns_ = false;
    };
    int dsp_waiting() const { return dsp_waiting_.load(std::memory_order_relaxed); }
    // A DSP thread lets the board go only to take it back (a hand-over):
    // meanwhile host requests go into the mailbox rather than take the
    // board before it, so a host making request after request cannot keep
    // a running program from the board.
    void dsp_stepping_aside(bool aside) {
        dsp_aside_.fetch_add(aside ? 1 : -1, std::memory_order_seq_cst);
    }

    // Signalled (under mutex()) when the host starts or stops a processor
    // or writes anything a DSP program can see; the DSP threads wait on it.
    std::condition_variable_any& dsp_wake() { return dsp_wake_; }
    // Counts host writes; read under mutex().
    uint64_t host_epoch() const { return host_epoch_; }

    // Port operations; the caller holds mutex().
    uint16_t in16(uint32_t port);
    void out16(uint32_t port, uint16_t value);
    void out8(uint32_t port, uint8_t value);
    // String transfers through one port; word k is bytes 2k, 2k+1 of the buffer.
    void in16_string(uint32_t port, uint8_t* buffer, size_t words);
    void out16_string(uint32_t port, const uint8_t* buffer, size_t words);

    // Publishes the registers a read has no side effect on (EMR, ESR, PCR,
    // PIR, MODE of the addressed processor) into `page`, as in16 would
    // return them, and keeps them current: after every host write and
    // every PIR write of a program, so a reader of the page sees what the
    // chip shows without taking the lock. An empty page stops it. The
    // caller holds mutex().
    void publish_to(RegisterPage page);
    // A DSP thread's program wrote PIR; the caller holds mutex().
    void program_wrote_pir() { publish(); }

    int selected() const { return selected_; }
    int processor_count() const { return static_cast<int>(processors_.size()); }
    DspProcessor& processor(int index) { return *processors_.at(static_cast<size_t>(index)); }

  private:
    // The processor the interface addresses, or null when the select port
    // names one that is not fitted.
    DspProcessor* addressed();
    bool in_window(uint32_t port) const;

    // A host write happened: wake DSP threads that wait for one.
    void host_wrote();
    void out16_model(uint32_t port, uint16_t value);
    // Brings the published page up to date, waking readers asleep on a change.
    void publish();
    void write_pcr(DspProcessor& dsp, uint16_t value);

    BoardConfig config_;
    std::mutex mutex_;
    std::condition_variable_any dsp_wake_;
    // Hosts in lock_for_host plus a request in the mailbox (plus, while a
    // page is published, the client's requests): waiting_word_ points to
    // host_waiting_ or to the page's count.
    std::atomic<int> host_waiting_{0};
    std::atomic<std::atomic<int>*> waiting_word_{&host_waiting_};
    std::atomic<int>* mailbox_word_ = nullptr;
    std::atomic<int> lock_waiters_{0};
    std::atomic<int> dsp_waiting_{0};
    std::atomic<int> dsp_aside_{0};
    // A DSP thread wants the board (waits for it or hands it over for a
    // moment): it serves the mailbox once it has it.
    bool dsp_wants_board() const {
        return dsp_waiting_.load(std::memory_order_relaxed) > 0 ||
               dsp_aside_.load(std::memory_order_relaxed) > 0;
    }
    // The mailbox: one request at a time (posting_ keeps other hosts out).
    // state_ goes empty -> posted (host) -> taken (whoever serves it; the
    // host itself when it takes it back) -> done -> empty (host). A futex
    // word, so a host asleep on it is woken when its request is done.
    std::mutex posting_;
    alignas(4) uint32_t mailbox_state_ = 0;
    HostWork mailbox_work_ = nullptr;
    void* mailbox_context_ = nullptr;
    alignas(4) uint32_t poster_asleep_ = 0;
    // Whether a host request may spin for the board: only when the DSP
    // thread can run beside it on another CPU.
    bool spin_for_board_ = false;
    uint64_t host_epoch_ = 0;
    std::vector<std::unique_ptr<DspProcessor>> processors_;
    int selected_ = 0;
    RegisterPage published_;
};

}  // namespace talvor::board
