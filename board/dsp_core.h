#pragma once
// One DSP's instruction-set simulator: executes instruction words from the
// processor's memory, one word per modelled cycle. Not thread-aware: the
// caller holds the board lock around Run. Every fetch reads the word from
// memory (decoded DAU fields are remembered by word value, not address), so
// a write into code by the program or by the host takes effect at the next
// fetch of that address.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/dsp_engine.h"
#include "board/dsp_state.h"
#include "board/serial_port.h"

namespace talvor::board {

class DspProcessor;
struct DauDecoded;
struct FastEntry;
struct FastPath;
struct FastHandlers;
struct FastDau;
struct Block;
struct Blocks;
class DspJit;

inline constexpr uint32_t kNoStopAddress = 0xFFFFFFFFu;
inline constexpr uint64_t kNanosecondsPerCycle = 80;  // 12.5 million words a second
// Instructions between two looks at RunRequest::host_waiting: one or two
// microseconds of the host's time.
inline constexpr uint64_t kHostPollInterval = 512;
// Words a do-loop body runs in host loops on the jit engine before it is
// compiled: a compile costs what a few thousand words cost (dsp_bench).
inline constexpr uint64_t kJitCompileWords = 4096;

enum class StopReason {
    kLimit,        // the instruction budget ran out
    kAddress,      // the next word to execute is at the stop address
    kPirWrite,     // the program wrote PIR
    kIdle,         // the program spins and nothing inside the DSP can change
    kIllegal,      // an undecodable word (executed as a nop)
    kHostWaiting,  // the host wants the board (RunRequest::host_waiting)
};

struct RunRequest {
    uint64_t max_instructions = 0;
    uint32_t stop_address = kNoStopAddress;
    bool stop_on_pir_write = false;
    bool stop_on_illegal = false;
    bool stop_when_idle = true;
    // When set, the run ends within a few microseconds of work once this
    // counts a waiting host request, so that the host never waits long. It
    // is first looked at after kHostPollInterval instructions, so every run
    // makes progress.
    const std::atomic<int>* host_waiting = nullptr;
};

inline bool HostWaiting(const RunRequest& request) {
    return request.host_waiting != nullptr &&
           request.host_waiting->load(std::memory_order_relaxed) > 0;
}

class DspCore {
  public:
    explicit DspCore(DspProcessor& processor);
    ~DspCore();
    DspCore(const DspCore&) = delete;
    DspCore& operator=(const DspCore&) = delete;

    // Reset: execution resumes at address 0; registers keep their values.
    void Reset();
    StopReason Run(const RunRequest& request) {
        switch (engine_) {
            case DspEngine::kGeneral:
                return RunGeneral(request);
            case DspEngine::kFast:
                return RunFast(request);
            case DspEngine::kBlocks:
            case DspEngine::kJit:
                break;
        }
        return RunBlocks(request);
    }
    // The general engine decodes every word in full at every execution; the
    // fast one runs words decoded once, remembered by address and checked
    // against the word's value at every fetch, through handlers specialised
    // for the common forms; the blocks engine runs straight-line stretches
    // and do-loop bodies decoded once into arrays of those handlers; the jit
    // engine is the blocks engine with hot blocks and do-loop bodies compiled to host
    // code (the blocks engine where that cannot be had). All
    // give the same results to the bit: the differential tests run programs,
    // edge cases and random streams on each and compare.
    void set_engine(DspEngine engine) { engine_ = engine; }
    DspEngine engine() const { return engine_; }
    void set_general_path(bool general) {
        engine_ = general ? DspEngine::kGeneral : DspEngine::kFast;
    }
    bool general_path() const { return engine_ == DspEngine::kGeneral; }
    // When the jit engine compiles a do-loop body (kJitCompileWords unless
    // changed; tests lower it to compile at once), and what it did so far:
    // null before its first run or where it cannot run generated code.
    void set_jit_threshold(uint64_t words) { jit_threshold_ = words; }
    const DspJit* jit() const { return jit_.get(); }

    DspState& state() { return state_; }
    const DspState& state() const { return state_; }
    uint64_t instructions() const { return instructions_; }
    // Simulated cycles: one per word, plus time skipped while idle.
    uint64_t cycle() const { return instructions_ + skipped_cycles_; }
    void SkipTo(uint64_t cycle) {
        if (cycle > this->cycle()) skipped_cycles_ = cycle - instructions_;
    }

    // Serial-port device; null attaches the loop-back.
    void AttachSerial(SerialDevice* device) { serial_ = device ? device : &loopback_; }
    SerialDevice& serial() { return *serial_; }

    uint64_t illegal_count() const { return illegal_count_; }
    uint32_t last_illegal_address() const { return last_illegal_address_; }
    uint32_t last_illegal_word() const { return last_illegal_word_; }
    // The word a stop address or spin refers to: the last transfer's address.
    uint32_t spin_address() const { return spin_.transfer_at; }
    // The cycle from which the last kIdle run's program has seen nothing new:
    // its last look at the serial port while it spun, or the cycle the spin
    // was recognised when it never looked. A device event after it frees the
    // program, even one that came before the run ended, so a sleep waits for
    // the device's first event after this cycle.
    uint64_t idle_cycle() const { return idle_cycle_; }

    // Called when something outside the DSP changed (host writes): a spin
    // seen before no longer proves that the program is stuck.
    void ForgetSpin() { spin_ = Spin{}; }

  private:
    struct Spin {
        bool valid = false;  // snapshot taken
        bool armed = false;  // compare at the next transfer to target
        uint32_t transfer_at = 0;
        uint32_t target = 0;
        uint32_t searched = 0;  // transfers seen while armed
        uint64_t effects = 0;
        uint64_t serial_epoch = 0;
        uint64_t next_check = 0;  // instruction count of the next check
        uint64_t cycle = 0;       // when the snapshot was taken
        DspState snapshot;
    };

    StopReason RunGeneral(const RunRequest& request);
    StopReason RunFast(const RunRequest& request);
    StopReason RunBlocks(const RunRequest& request);
    void Execute(uint32_t word, uint32_t at);
    void Illegal(uint32_t word, uint32_t at);
    // Control flow.
    void Transfer(uint32_t target, uint32_t at);
    bool Condition(uint32_t code);
    uint32_t Target16(uint32_t word, uint32_t at, bool* ok);
    void ExecuteBranch(uint32_t word, uint32_t at);
    void ExecuteDecrementBranch(uint32_t word, uint32_t at);
    void ExecuteCall16(uint32_t word, uint32_t at);
    void ExecuteLoad16(uint32_t word, uint32_t at);
    void ExecuteAddImmediate24(uint32_t word, uint32_t at);
    void ExecuteDoLoop(uint32_t word, uint32_t at);
    void ExecuteGoto24(uint32_t word, uint32_t at);
    void ExecuteLoad24(uint32_t word, uint32_t at);
    void ExecuteCall24(uint32_t word, uint32_t at);
    // CAU.
    void ExecuteCauArithmetic(uint32_t word, uint32_t at);
    void ExecuteCauLoadStore(uint32_t word, uint32_t at);
    bool MemoryReference(uint32_t word, uint32_t bytes, uint32_t* address);
    uint32_t ReadIo(uint32_t code, bool* ok);
    void WriteIo(uint32_t code, uint32_t value, uint32_t size_code, bool* ok);
    uint32_t LoadMemory(uint32_t address, uint32_t size_code);
    void StoreMemory(uint32_t address, uint32_t value, uint32_t size_code);
    // Every store by the program: counted for the spin detector and checked
    // against the code of the block running (a write into it ends the block
    // after the storing word, so the next fetch sees the new word). Stores
    // that wrap at the top of memory are taken as hits.
    void NoteStore(uint32_t address) {
        ++effects_;
        if (address - watch_low_ < watch_bytes_ || address > kLastPlainStore) watch_hit_ = true;
    }
    uint32_t ReverseAdd(uint32_t a, uint32_t b);  // 24-bit, carry running downwards
    // DAU.
    void ExecuteDau(uint32_t word, uint32_t at);
    void ExecuteSpecial(uint32_t word, uint32_t at);
    // Spin detection at a taken transfer.
    void NoteTransfer(uint32_t at, uint32_t target);

    friend class DauUnit;
    friend struct FastPath;
    friend struct FastHandlers;
    friend struct FastDau;
    friend struct Blocks;
    friend class DspJit;

    DspProcessor& processor_;
    DspState state_;
    LoopbackSerial loopback_;
    SerialDevice* serial_ = &loopback_;
    uint64_t instructions_ = 0;
    uint64_t skipped_cycles_ = 0;  // cycles passed while idle
    uint64_t effects_ = 0;         // counts stores and I/O writes
    uint64_t idle_cycle_ = 0;
    uint64_t serial_look_cycle_ = 0;  // the last test of a serial-port condition
    uint64_t illegal_count_ = 0;
    uint32_t last_illegal_address_ = 0;
    uint32_t last_illegal_word_ = 0;
    uint32_t obuf_ = 0;  // the last word written to obuf
    // Things that may end a run, noticed while executing.
    static constexpr uint8_t kEventPirWrite = 1, kEventIllegal = 2, kEventIdle = 4;
    uint8_t events_ = 0;
    Spin spin_;
    static constexpr size_t kDauCacheSize = 256;
    std::unique_ptr<DauDecoded[]> dau_cache_;
    DspEngine engine_ = StartingEngine();
    // The running block's code, as [watch_low_, watch_low_ + watch_bytes_)
    // widened by three bytes downwards for stores that overlap its first word.
    static constexpr uint32_t kLastPlainStore = 0xFFFFFC;
    uint32_t watch_low_ = 0;
    uint32_t watch_bytes_ = 0;
    bool watch_hit_ = false;
    std::unique_ptr<std::unique_ptr<Block>[]> blocks_;  // allocated at the first blocks run
    std::unique_ptr<FastEntry[]> fast_table_;           // allocated at the first fast run
    std::unique_ptr<DauDecoded[]> fast_dau_;  // DAU fields of fast_table_'s words, same index
    // The jit engine's code generator, made at its first run; declared last
    // so that it goes first, with the code the blocks point to.
    std::unique_ptr<DspJit> jit_;
    bool jit_tried_ = false;
    uint64_t jit_threshold_ = kJitCompileWords;
};

}  // namespace talvor::board
