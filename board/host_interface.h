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
    bool host_waiting() const { return host_waiting_.load(std::memory_order_relaxed) > 0; }
    // The count behind host_waiting(), for a DSP slice to poll while it runs.
    const std::atomic<int>& host_waiting_count() const { return host_waiting_; }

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

      private:
        HostInterface& board_;
        bool owns_ = false;
    };
    int dsp_waiting() const { return dsp_waiting_.load(std::memory_order_relaxed); }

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
    std::atomic<int> host_waiting_{0};
    std::atomic<int> dsp_waiting_{0};
    // Whether a host request may spin for the board: only when the DSP
    // thread can run beside it on another CPU.
    bool spin_for_board_ = false;
    uint64_t host_epoch_ = 0;
    std::vector<std::unique_ptr<DspProcessor>> processors_;
    int selected_ = 0;
    RegisterPage published_;
};

}  // namespace talvor::board
