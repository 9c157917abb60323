#pragma once
// The JIT engine's code generator: hot do-loop bodies and straight-line
// blocks of the blocks engine compiled to x86-64 code. CAU arithmetic, the
// multiply-accumulate, the DAU's forms A to D and the ieee and dsp
// conversions are done inline, with the DSP's registers in host registers
// where every word of a body is; every other word is a direct call of its
// fast-path handler. Code is written through a writable view of its memory
// and run through a separate executable one, never both at once.
// Internal to the core.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace talvor::board {

class DspCore;
struct Block;

class DspJit {
  public:
    // Runs `passes` passes of a block's body with its looping handlers,
    // looking at the host's counter of waiting requests (when not null)
    // after every `poll_passes` passes and returning early, between two
    // passes, when it counts one. A body that stores returns early too
    // right after a store into its own code. Returns the passes run whole,
    // shifted up by kPartialBits, and the words run of a pass left after
    // such a store in the low bits.
    using LoopCode = uint64_t (*)(uint64_t passes, const std::atomic<int>* host_waiting,
                                  uint64_t poll_passes);
    static constexpr unsigned kPartialBits = 8;  // a block has at most 64 words

    // Null when this process cannot run generated code.
    static std::unique_ptr<DspJit> Make(DspCore& core);
    // True when generated code can run here; reason says why not.
    static bool Probe(std::string* reason);
    ~DspJit();
    DspJit(const DspJit&) = delete;
    DspJit& operator=(const DspJit&) = delete;

    // The block's compiled body, compiled now if it has run enough words
    // (counting `words` about to run); null while it has not, or when it
    // cannot be compiled.
    LoopCode Body(Block& block, uint64_t words);
    // The block's words before its transfer (all of them when it has none)
    // compiled to run once, with every flag stored: compiled now if the
    // block has run enough words; null while it has not, or when it cannot
    // be compiled. Its result is that of LoopCode run for one pass: 1 <<
    // kPartialBits when all its words ran, else the words run before a
    // store into the block or an event (which end the block there).
    LoopCode Straight(Block& block);
    static size_t StraightWords(const Block& block);
    // Shorter prefixes cost more to enter than they save.
    static constexpr size_t kStraightMinimum = 4;
    // Frees the block's code (before the block is decoded again).
    void Forget(Block& block);

    struct Stats {
        uint64_t compiled = 0;  // blocks
        uint64_t straight = 0;  // of them straight blocks, not do-loop bodies
        uint64_t words = 0;     // DSP words compiled
        uint64_t bytes = 0;     // host code
        double seconds = 0;     // spent compiling
    };
    const Stats& stats() const { return stats_; }

    // For generated code: a store that wraps at the top of memory, as the
    // DAU's own write does it (generated code does the others itself).
    static void StoreWordWrapping(DspCore* core, uint32_t address, uint32_t word);

  private:
    struct Runtime;
    explicit DspJit(DspCore& core, std::unique_ptr<Runtime> runtime);
    LoopCode Compile(const Block& block, bool straight);

    DspCore& core_;
    std::unique_ptr<Runtime> runtime_;
    Stats stats_;
};

}  // namespace talvor::board
