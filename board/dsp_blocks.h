#pragma once
// The blocks engine: straight-line stretches of code and do-loop bodies
// decoded once into arrays of the fast path's handlers and run without a
// fetch, a tag check or a dispatch test per word. A block ends after the
// delay slot of a transfer, before a word that needs the run loop's state
// (I/O, a do loop, a load into pc), at the end of the active do loop's body
// and after 64 words. It is checked against memory at every entry and a
// store into it ends it after the storing word, so every write is seen at
// the next fetch. Flags a word sets and the next words overwrite unread are
// not stored. Internal to the core.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/dsp_fast_path.h"

namespace talvor::board {

struct Block {
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    uint32_t start = kNone;
    uint32_t loop_last = kNone;  // the do loop's last word it was cut at, or kNone
    uint32_t built_for = kNone;  // the loop's last word when it was decoded
    uint32_t pending = kNone;    // an address entered while the block was not decoded for it
    uint32_t visits = 0;         // entries at `pending`
    bool ends_in_transfer = false;
    std::vector<uint32_t> code;  // the words decoded (the first alone when the block is empty)
    // The versions of the pages holding its first and last byte when it was
    // last found equal to memory: unchanged versions spare the comparison.
    uint64_t first_version = 0, last_version = 0;
    std::vector<FastEntry> ops;
    std::vector<FastHandler> straight;  // handlers when the block is left after its last word
    std::vector<FastHandler> looping;   // when it runs again from its first word
    std::vector<FastHandler> quiet;     // each word's handler without flags, or its own
    std::vector<uint8_t> exits;         // 1: the block may be left after this word
    bool simple = false;                // only pure words that never store: it always runs whole
    bool all_pure = false;              // only pure words (some may store): no events
    std::unique_ptr<DauDecoded[]> dau;  // DAU words' fields, pointed to by their ops
    // The JIT engine's code for a simple do-loop body (see DspJit::Body).
    uint64_t (*compiled)(uint64_t, const std::atomic<int>*, uint64_t) = nullptr;
    uint64_t host_words = 0;    // words run in host loops while not compiled
    bool uncompilable = false;  // the generator refused it: not tried again
    // The JIT engine's code for the block run once (see DspJit::Straight).
    uint64_t (*straight_code)(uint64_t, const std::atomic<int>*, uint64_t) = nullptr;
    uint64_t straight_host_words = 0;
    bool straight_uncompilable = false;
};

struct Blocks {
    static constexpr uint32_t kMaxWords = 64;
    static constexpr uint32_t kHotEntries = 3;
    // Outside a do loop, shorter blocks cost more to enter than their words
    // cost one by one.
    static constexpr size_t kWorthWords = 16;
    // Where fewer than one word in kPayingShare of a trial of kTrialWords
    // ran in blocks, the next kStretchWords run on the fast engine's loop.
    static constexpr uint64_t kTrialWords = 1024;
    static constexpr uint64_t kPayingShare = 8;
    static constexpr uint64_t kStretchWords = 65536;
    // Two blocks an address: one as the code reads, one cut at the end of an
    // active do loop, so a loop started again and again is not decoded anew.
    static constexpr size_t kSlots = 2 * 4096;
    static constexpr size_t kSlotMask = kSlots - 1;
    static size_t IndexOf(uint32_t at, bool cut) {
        return ((at >> 2) & (kSlotMask >> 1)) * 2 + (cut ? 1 : 0);
    }

    // The block starting at `at` for a do loop ending at loop_last (or
    // Block::kNone), decoded again when memory or the loop differs.
    // Null while the code there is not yet worth decoding (kHotEntries).
    static Block* Lookup(DspCore& core, uint32_t at, uint32_t loop_last);
    static void Build(DspCore& core, Block& block, uint32_t at, uint32_t loop_last);
    // True when the block starts at `at` and its words are still what memory holds.
    static bool Current(const DspCore& core, Block& block, uint32_t at);
};

}  // namespace talvor::board
