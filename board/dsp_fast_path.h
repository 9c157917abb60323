#pragma once
// The core's fast path: instruction words decoded once into a table indexed
// by address and checked against the word's value at every fetch, so that
// code written by the host or by the program needs no invalidation. Each
// entry names a handler: a specialised one for the common forms, or the
// general interpreter's own function for the word's format. Internal to
// the core.
#include <cstddef>
#include <cstdint>

#include "board/dsp_core.h"

namespace talvor::board {

using FastHandler = void (*)(DspCore& core, const FastEntry& entry);

struct FastEntry {
    uint32_t word = 0;
    uint32_t at = 0xFFFFFFFFu;  // no address can match: an empty entry
    FastHandler run = nullptr;
    // A plain word never reads or changes pc, npc, the do loop, the
    // instruction count or the serial port, so the run loop need not hand
    // its local copies of them to the core around it; a pure one besides
    // never raises an event (an undecodable word, a PIR write, a spin).
    enum Kind : uint8_t { kGeneral, kPlain, kPure };
    Kind kind = kGeneral;
    uint8_t a = 0, b = 0, c = 0;  // register codes, by handler
    uint32_t value = 0;           // an immediate or a constant, by handler
    uint32_t spare = 0;
    // What a pure word does besides registers: the flags it sets (all four
    // of a unit's, reading none), and whether it may write memory.
    static constexpr uint8_t kCauFlags = 1, kDauFlags = 2;
    uint8_t writes = 0;
    bool stores = false;
    const DauDecoded* dau = nullptr;  // a DAU word's fields, for its handler
    // For the blocks engine, outside a do loop: entries here while no block
    // is decoded, and the block starting here, found again without a
    // look-up and checked against memory before use.
    enum BlockState : uint8_t { kNoBlockYet, kHasBlock, kShortBlock };
    BlockState block_state = kNoBlockYet;
    uint8_t visits = 0;
    Block* block = nullptr;

    // word and at as one 64-bit value, compared in one step at every fetch.
    static uint64_t TagOf(uint32_t word, uint32_t at) { return uint64_t{at} << 32 | word; }
    uint64_t Tag() const { return uint64_t{at} << 32 | word; }
};

struct FastPath {
    static constexpr size_t kTableSize = 8192;
    static constexpr size_t kTableMask = kTableSize - 1;
    static size_t IndexOf(uint32_t at) { return (at >> 2) & kTableMask; }

    static void Allocate(DspCore& core);
    // dau: where a DAU word's fields go (the entry points to it).
    static void Decode(FastEntry& entry, uint32_t word, uint32_t at, DauDecoded* dau);
    // DAU words whose operands are all in memory (dsp_core_dau.cpp): true
    // when the entry was given a specialised handler.
    static bool DecodeDau(FastEntry& entry, uint32_t word, DauDecoded* slot);
    // The handler that does what `run` does without setting flags, or null
    // when there is none (dsp_fast_path.cpp for the CAU, dsp_core_dau.cpp
    // for the DAU).
    static FastHandler Quiet(FastHandler run);
    static FastHandler QuietDau(FastHandler run);
    // What a handler that sets no flags does, for the JIT to do it inline
    // (kNone for every other handler; the JIT calls those).
    struct InlineForm {
        enum Kind : uint8_t {
            kNone,
            kNop,
            kSetConstant,
            kAddToBase,
            kBinary,
            kImmediate,
            kMove,
            kMac
        };
        Kind kind = kNone;
        uint32_t op = 0;      // the CAU operation of kBinary and kImmediate
        bool wide = false;    // 24-bit rather than 16-bit
        bool minus = false;   // kMac: aN = base - product
        bool m_zero = false;  // kMac: the base is 0.0
    };
    static InlineForm FormOf(FastHandler run);
    // The DAU's part of it (dsp_core_dau.cpp): the multiply-accumulate that
    // steps both pointers, without flags.
    static InlineForm DauFormOf(FastHandler run);
    // True when a DAU word reads ibuf or writes obuf or pdr: such words use
    // the serial port and the cycle count, so they are not plain.
    static bool DauTouchesIo(uint32_t word);
};

}  // namespace talvor::board
