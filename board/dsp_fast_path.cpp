// The fast run loop and the decoding of words into specialised handlers.
// Every specialised handler computes through the same helpers as the
// general interpreter (Alu, Target16's rules, the DAU unit), and the
// general-versus-fast tests compare both on programs and random streams.
#include "board/dsp_fast_path.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "board/dsp_alu.h"
#include "board/dsp_dau_decoded.h"
#include "board/dsp_processor.h"
#include "board/dsp_registers.h"
#include "isa/isa.h"

namespace talvor::board {
namespace {

constexpr uint32_t kNoLoop = 0xFFFFFFFFu;  // no 24-bit address equals it

void SetFlags(DspState& s, const AluOut& out) {
    s.n = out.n;
    s.z = out.z;
    s.v = out.v;
    s.c = out.c;
}

}  // namespace

// The handlers, as members of FastPath's friend access to the core.
struct FastHandlers {
    static DspState& S(DspCore& core) { return core.state_; }

    // ---- through the general interpreter ----
    static void General(DspCore& core, const FastEntry& e) { core.Execute(e.word, e.at); }
    static void Nop(DspCore&, const FastEntry&) {}
    static void Cau(DspCore& core, const FastEntry& e) { core.ExecuteCauArithmetic(e.word, e.at); }
    static void LoadStore(DspCore& core, const FastEntry& e) {
        core.ExecuteCauLoadStore(e.word, e.at);
    }
    static void Load16(DspCore& core, const FastEntry& e) { core.ExecuteLoad16(e.word, e.at); }
    static void AddImmediate24(DspCore& core, const FastEntry& e) {
        core.ExecuteAddImmediate24(e.word, e.at);
    }
    static void Dau(DspCore& core, const FastEntry& e) { core.ExecuteDau(e.word, e.at); }
    static void Special(DspCore& core, const FastEntry& e) { core.ExecuteSpecial(e.word, e.at); }

    // ---- specialised ----
    // rA = value.
    static void SetConstant(DspCore& core, const FastEntry& e) { S(core).reg[e.a] = e.value; }
    // rA = rB + value (value sign-extended already), modulo 2^24.
    static void AddToBase(DspCore& core, const FastEntry& e) {
        DspState& s = S(core);
        s.reg[e.a] = (s.reg[e.b] + e.value) & kAddress24;
    }
    // rA = rB op rC. Flags false: the same without the flags, for a word
    // whose flags the next words overwrite unread.
    template <uint32_t Op, bool Wide, bool Flags = true>
    static void Binary(DspCore& core, const FastEntry& e) {
        DspState& s = S(core);
        const AluOut out = Alu(Op, s.reg[e.b], s.reg[e.c], Wide ? 24 : 16);
        if constexpr (Flags) SetFlags(s, out);
        s.reg[e.a] = Wide ? out.value : SignExtend16(out.value);
    }
    // Flags of rA op rC (compare, test).
    template <uint32_t Op, bool Wide>
    static void FlagsOnly(DspCore& core, const FastEntry& e) {
        DspState& s = S(core);
        SetFlags(s, Alu(Op, s.reg[e.a], s.reg[e.c], Wide ? 24 : 16));
    }
    // rA op= value; the reverse subtraction is value - rA.
    template <uint32_t Op, bool Wide, bool Flags = true>
    static void Immediate(DspCore& core, const FastEntry& e) {
        DspState& s = S(core);
        constexpr unsigned kBits = Wide ? 24 : 16;
        const AluOut out = Op == isa::kCauReverseSubtract
                               ? Alu(isa::kCauSubtract, e.value, s.reg[e.a], kBits)
                               : Alu(Op, s.reg[e.a], e.value, kBits);
        if constexpr (Flags) SetFlags(s, out);
        if (Op != isa::kCauCompare && Op != isa::kCauTest)
            s.reg[e.a] = Wide ? out.value : SignExtend16(out.value);
    }
    // rA = *rB, or *rB = rA, then rB steps by increment code c (none,
    // decrement, step or a register), as MemoryReference does without the
    // reverse carry. A store reads rA before the pointer moves; a load
    // writes rA after it, so a load into the pointer leaves the loaded value.
    template <uint32_t Size, bool Store>
    static void MemoryTransfer(DspCore& core, const FastEntry& e) {
        namespace f = isa::load_store;
        DspState& s = S(core);
        constexpr uint32_t kBytes = Size == 3 ? 4 : Size == 2 ? 2 : 1;
        const uint32_t value = s.reg[e.a];
        const uint32_t address = s.reg[e.b];
        if (e.c == f::kIncrementDecrement) {
            s.reg[e.b] = (address - kBytes) & kAddress24;
        } else if (e.c != f::kIncrementNone) {
            const uint32_t step = e.c == f::kIncrementStep ? kBytes : s.reg[e.c];
            s.reg[e.b] = (address + step) & kAddress24;
        }
        if constexpr (Store) {
            core.StoreMemory(address, StoredValue(value, Size), Size);
        } else {
            s.reg[e.a] = LoadedValue(core.LoadMemory(address, Size), Size, s.reg[e.a]);
        }
    }
    // Control flow, run with the loop's state handed to the core (the
    // transfer's spin detection reads it): a branch on condition `value`
    // to the target in `spare`, and a goto.
    static void Branch(DspCore& core, const FastEntry& e) {
        if (core.Condition(e.value)) core.Transfer(e.spare, e.at);
    }
    static void Goto(DspCore& core, const FastEntry& e) { core.Transfer(e.spare, e.at); }

    // rA = rB.
    template <bool Wide, bool Flags = true>
    static void Move(DspCore& core, const FastEntry& e) {
        DspState& s = S(core);
        const uint32_t value = s.reg[e.b] & (Wide ? kAddress24 : 0xFFFFu);
        if constexpr (Flags) {
            SetFlags(
                s, AluOut{value, ((value >> (Wide ? 23 : 15)) & 1) != 0, value == 0, false, false});
        }
        s.reg[e.a] = Wide ? value : SignExtend16(value);
    }
};

namespace {

template <template <uint32_t, bool> class Pick>
constexpr std::array<FastHandler, 32> ByOperation() {
    return [&]<size_t... I>(std::index_sequence<I...>) {
        return std::array<FastHandler, 32>{Pick<I % 16, (I >= 16)>::kHandler...};
    }
    (std::make_index_sequence<32>{});
}
template <uint32_t Op, bool Wide>
struct PickBinary {
    static constexpr FastHandler kHandler = &FastHandlers::Binary<Op, Wide>;
};
template <uint32_t Op, bool Wide>
struct PickFlags {
    static constexpr FastHandler kHandler = &FastHandlers::FlagsOnly<Op, Wide>;
};
template <uint32_t Op, bool Wide>
struct PickImmediate {
    static constexpr FastHandler kHandler = &FastHandlers::Immediate<Op, Wide>;
};
template <uint32_t Op, bool Wide>
struct PickQuietBinary {
    static constexpr FastHandler kHandler = &FastHandlers::Binary<Op, Wide, false>;
};
template <uint32_t Op, bool Wide>
struct PickQuietImmediate {
    static constexpr FastHandler kHandler = &FastHandlers::Immediate<Op, Wide, false>;
};
constexpr std::array<FastHandler, 32> kBinary = ByOperation<PickBinary>();
constexpr std::array<FastHandler, 32> kFlagsOnly = ByOperation<PickFlags>();
constexpr std::array<FastHandler, 32> kImmediate = ByOperation<PickImmediate>();
constexpr std::array<FastHandler, 32> kQuietBinary = ByOperation<PickQuietBinary>();
constexpr std::array<FastHandler, 32> kQuietImmediate = ByOperation<PickQuietImmediate>();

void Use(FastEntry& e, FastHandler run, FastEntry::Kind kind) {
    e.run = run;
    e.kind = kind;
}

// CAU arithmetic: the shapes ExecuteCauArithmetic accepts without a
// condition get a handler of their own; the rest go through it.
void DecodeCau(FastEntry& e, uint32_t word) {
    namespace f = isa::cau;
    Use(e, &FastHandlers::Cau, FastEntry::kPlain);
    const bool wide = f::kExtended.Get(word) != 0;
    const uint32_t op = f::kOperation.Get(word);
    const uint32_t rd = f::kDestination.Get(word);
    const size_t slot = op + (wide ? 16 : 0);
    if (!IsCauRegister(rd)) return;
    e.a = static_cast<uint8_t>(rd);
    if (f::kImmediateForm.Get(word)) {
        if (isa::kCauImmediateOperations[op].shape == isa::CauShape::kInvalid) return;
        uint32_t immediate = f::kImmediate.Get(word);
        if (wide && !IsLogic(op)) immediate = SignExtend16(immediate);
        e.value = immediate;
        Use(e, kImmediate[slot], FastEntry::kPure);
        e.writes = FastEntry::kCauFlags;
        return;
    }
    const uint32_t s2 = f::kSource2.Get(word);
    const bool has_s1 = f::kHasSource1.Get(word) != 0;
    const uint32_t s1_code = f::kSource1.Get(word);
    if (f::kConditional.Get(word) != 0) return;
    const bool is_move = op == isa::kCauAdd && has_s1 && s2 == f::kSource2Move;
    const bool is_step = (op == isa::kCauAdd || op == isa::kCauSubtract) && !has_s1 &&
                         s2 == f::kSource2Step && s1_code == 0;
    const uint32_t s1 = has_s1 ? s1_code : rd;
    const isa::CauShape shape = isa::kCauRegisterOperations[op].shape;
    const bool reads_s1 = shape == isa::CauShape::kBinary || shape == isa::CauShape::kReversed;
    if (is_move) {
        if (!IsCauRegister(s1_code)) return;
        e.b = static_cast<uint8_t>(s1_code);
        Use(e, wide ? &FastHandlers::Move<true> : &FastHandlers::Move<false>, FastEntry::kPure);
        e.writes = FastEntry::kCauFlags;
        return;
    }
    if (is_step) {  // rD++ / rD--: rD op 1
        e.value = 1;
        Use(e, kImmediate[slot], FastEntry::kPure);
        e.writes = FastEntry::kCauFlags;
        return;
    }
    if (!IsCauRegister(s2) || (reads_s1 && !IsCauRegister(s1))) return;
    e.b = static_cast<uint8_t>(s1);
    e.c = static_cast<uint8_t>(s2);
    const bool flags_only = op == isa::kCauCompare || op == isa::kCauTest;
    Use(e, flags_only ? kFlagsOnly[slot] : kBinary[slot], FastEntry::kPure);
    e.writes = FastEntry::kCauFlags;
}

// G 5 and G 37 register loads: rD = Target16, a constant unless the base
// is a register.
void DecodeTarget16Load(FastEntry& e, uint32_t word, uint32_t at, uint32_t rd) {
    const uint32_t base = isa::common::kBase.Get(word);
    const uint32_t offset = isa::common::kN16.Get(word);
    e.a = static_cast<uint8_t>(rd);
    if (base == isa::kNoBaseCode) {
        e.value = offset;
        Use(e, &FastHandlers::SetConstant, FastEntry::kPure);
    } else if (base == isa::kPcCode) {
        e.value = (at & 0xFF0000) | ((at + 8 + offset) & 0xFFFF);
        Use(e, &FastHandlers::SetConstant, FastEntry::kPure);
    } else if (IsCauRegister(base)) {
        e.b = static_cast<uint8_t>(base);
        e.value = SignExtend16(offset);
        Use(e, &FastHandlers::AddToBase, FastEntry::kPure);
    }
}

constexpr std::array<FastHandler, 8> kMemoryTransfer = {
    &FastHandlers::MemoryTransfer<0, false>, &FastHandlers::MemoryTransfer<1, false>,
    &FastHandlers::MemoryTransfer<2, false>, &FastHandlers::MemoryTransfer<3, false>,
    &FastHandlers::MemoryTransfer<0, true>,  &FastHandlers::MemoryTransfer<1, true>,
    &FastHandlers::MemoryTransfer<2, true>,  &FastHandlers::MemoryTransfer<3, true>,
};

// A register to or from memory through a pointer, without the reverse
// carry: the form of every array walk.
void DecodeMemoryTransfer(FastEntry& e, uint32_t word) {
    namespace f = isa::load_store;
    if (f::kRegisterForm.Get(word) == 0 || f::kIndirect.Get(word) == 0) return;
    if (f::kReverse.Get(word) != 0) return;
    const uint32_t reg = f::kRegister.Get(word);
    const uint32_t pointer = f::kPointer.Get(word);
    const uint32_t increment = f::kIncrement.Get(word);
    const bool increment_ok = increment == f::kIncrementNone ||
                              increment == f::kIncrementDecrement ||
                              increment == f::kIncrementStep || IsCauRegister(increment);
    if (!IsCauRegister(reg) || !IsCauRegister(pointer) || !increment_ok) return;
    e.a = static_cast<uint8_t>(reg);
    e.b = static_cast<uint8_t>(pointer);
    e.c = static_cast<uint8_t>(increment);
    Use(e, kMemoryTransfer[f::kSize.Get(word) + (f::kStore.Get(word) ? 4 : 0)], FastEntry::kPure);
    e.stores = f::kStore.Get(word) != 0;
}

// Branches whose target does not depend on a register, and gotos likewise.
void DecodeControl(FastEntry& e, uint32_t word, uint32_t at) {
    const isa::Format format = isa::FormatOf(word);
    const uint32_t base = isa::common::kBase.Get(word);
    if (format == isa::Format::kBranch) {
        const uint32_t condition = isa::branch::kCondition.Get(word);
        const uint32_t offset = isa::branch::kOffset.Get(word);
        if (condition == isa::branch::kConditionReturn ||
            isa::IsInvalid(isa::Lookup(isa::kConditionNames, condition))) {
            return;
        }
        if (base == isa::kNoBaseCode) {
            e.spare = offset;
        } else if (base == isa::kPcCode) {
            e.spare = (at & 0xFF0000) | ((at + 8 + offset) & 0xFFFF);
        } else {
            return;
        }
        e.value = condition;
        Use(e, &FastHandlers::Branch, FastEntry::kGeneral);
        return;
    }
    if (format == isa::Format::kGoto24) {
        const uint32_t address = isa::GetAddress24(word);
        if (base == isa::kNoBaseCode) {
            e.spare = address;
        } else if (base == isa::kPcCode) {
            e.spare = at + 8 + address;
        } else {
            return;
        }
        Use(e, &FastHandlers::Goto, FastEntry::kGeneral);
    }
}

// Load/store forms that touch only registers and memory are plain; I/O
// register transfers (the serial port reads the cycle count) and loads
// into pc (a transfer) are not.
bool LoadStoreIsPlain(uint32_t word) {
    namespace f = isa::load_store;
    const bool register_form = f::kRegisterForm.Get(word) != 0;
    const bool indirect = f::kIndirect.Get(word) != 0;
    if (register_form != indirect) return false;  // an I/O register is involved
    return f::kStore.Get(word) != 0 || f::kRegister.Get(word) != isa::kPcCode;
}

}  // namespace

FastHandler FastPath::Quiet(FastHandler run) {
    if (run == &FastHandlers::Move<true>) return &FastHandlers::Move<true, false>;
    if (run == &FastHandlers::Move<false>) return &FastHandlers::Move<false, false>;
    if (run == &FastHandlers::Nop) return nullptr;
    for (size_t i = 0; i < kBinary.size(); ++i) {
        if (run == kBinary[i]) return kQuietBinary[i];
        if (run == kImmediate[i]) return kQuietImmediate[i];
        if (run == kFlagsOnly[i]) return &FastHandlers::Nop;  // a compare nobody reads
    }
    return QuietDau(run);
}

FastPath::InlineForm FastPath::FormOf(FastHandler run) {
    InlineForm form;
    if (run == &FastHandlers::Nop) {
        form.kind = InlineForm::kNop;
    } else if (run == &FastHandlers::SetConstant) {
        form.kind = InlineForm::kSetConstant;
    } else if (run == &FastHandlers::AddToBase) {
        form.kind = InlineForm::kAddToBase;
    } else if (run == &FastHandlers::Move<true, false> ||
               run == &FastHandlers::Move<false, false>) {
        form.kind = InlineForm::kMove;
        form.wide = run == &FastHandlers::Move<true, false>;
    } else {
        for (size_t i = 0; i < kQuietBinary.size(); ++i) {
            if (run != kQuietBinary[i] && run != kQuietImmediate[i]) continue;
            form.kind = run == kQuietBinary[i] ? InlineForm::kBinary : InlineForm::kImmediate;
            form.op = static_cast<uint32_t>(i % 16);
            form.wide = i >= 16;
            return form;
        }
        return DauFormOf(run);
    }
    return form;
}

void FastPath::Decode(FastEntry& e, uint32_t word, uint32_t at, DauDecoded* dau) {
    e = FastEntry{};
    e.word = word;
    e.at = at;
    Use(e, &FastHandlers::General, FastEntry::kGeneral);
    using isa::Format;
    switch (isa::FormatOf(word)) {
        case Format::kBranch:
            if (word == 0) {
                Use(e, &FastHandlers::Nop, FastEntry::kPure);
            } else {
                DecodeControl(e, word, at);
            }
            break;
        case Format::kGoto24:
            DecodeControl(e, word, at);
            break;
        case Format::kLoad16: {
            const uint32_t rd = isa::load16::kDestination.Get(word);
            if (IsCauRegister(rd)) {
                Use(e, &FastHandlers::Load16, FastEntry::kPlain);
                DecodeTarget16Load(e, word, at, rd);
            } else if (rd == isa::load16::kDaucCode) {
                Use(e, &FastHandlers::Load16, FastEntry::kPlain);
            }
            break;
        }
        case Format::kAddImmediate24: {
            const uint32_t rd = isa::add_immediate24::kDestination.Get(word);
            Use(e, &FastHandlers::AddImmediate24, FastEntry::kPlain);
            if (IsCauRegister(rd)) DecodeTarget16Load(e, word, at, rd);
            break;
        }
        case Format::kLoad24: {
            const uint32_t rd = isa::load24::kDestination.Get(word);
            if (IsCauRegister(rd)) {
                e.a = static_cast<uint8_t>(rd);
                e.value = isa::GetAddress24(word);
                Use(e, &FastHandlers::SetConstant, FastEntry::kPure);
            }
            break;
        }
        case Format::kCauArithmetic:
            DecodeCau(e, word);
            break;
        case Format::kCauLoadStore:
            if (LoadStoreIsPlain(word)) {
                Use(e, &FastHandlers::LoadStore, FastEntry::kPlain);
                DecodeMemoryTransfer(e, word);
            }
            break;
        case Format::kDauA:
        case Format::kDauD:
        case Format::kDauB:
        case Format::kDauC:
            if (!DecodeDau(e, word, dau) && !FastPath::DauTouchesIo(word))
                Use(e, &FastHandlers::Dau, FastEntry::kPlain);
            break;
        case Format::kDauSpecial:
            if (!FastPath::DauTouchesIo(word)) Use(e, &FastHandlers::Special, FastEntry::kPlain);
            break;
        default:
            break;  // control flow and undecodable words: the general path
    }
}

// The loop keeps pc, npc, the instruction count and the end of the do loop
// in locals; a word that is not plain gets them written back to the core
// before it runs and read again after.
StopReason DspCore::RunFast(const RunRequest& request) {
    if (!fast_table_) FastPath::Allocate(*this);
    FastEntry* const table = fast_table_.get();
    const uint8_t* const memory = processor_.memory();
    events_ = 0;
    uint32_t pc = state_.pc;
    uint32_t npc = state_.npc;
    uint64_t count = instructions_;
    const uint64_t first = count;
    const uint64_t end = count + request.max_instructions;
    const uint32_t stop = request.stop_address;
    uint32_t loop_last = state_.do_remaining != 0 ? state_.do_last : kNoLoop;
    StopReason reason = StopReason::kLimit;
    auto sync = [&] {
        state_.pc = pc;
        state_.npc = npc;
        instructions_ = count;
    };

    while (count < end) {
        // The first poll comes after one interval: a run always makes some
        // progress, even against a host that asks for the board back to back.
        if (count != first && HostWaiting(request)) {
            reason = StopReason::kHostWaiting;
            break;
        }
        const uint64_t chunk_end = std::min(end, count + kHostPollInterval);
        while (count < chunk_end) {
            const uint32_t at = pc;
            if (at == stop) [[unlikely]] {
                if (count != first) {
                    sync();
                    return StopReason::kAddress;
                }
            }
            uint32_t word;
            if (at <= DspProcessor::kMemorySize - 4) [[likely]] {
                std::memcpy(&word, memory + at, 4);
            } else {
                word = processor_.read32(at);  // wraps to address 0
            }
            FastEntry& entry = table[FastPath::IndexOf(at)];
            if (entry.Tag() != FastEntry::TagOf(word, at)) [[unlikely]] {
                FastPath::Decode(entry, word, at, &fast_dau_[FastPath::IndexOf(at)]);
            }
            pc = npc;
            npc = (npc + 4) & kAddress24;
            if (entry.kind != FastEntry::kGeneral) [[likely]] {
                entry.run(*this, entry);
            } else {
                sync();
                entry.run(*this, entry);
                pc = state_.pc;
                npc = state_.npc;
                loop_last = state_.do_remaining != 0 ? state_.do_last : kNoLoop;
            }
            ++count;
            if (at == loop_last) {
                if (--state_.do_remaining != 0) {
                    pc = state_.do_start;
                    npc = (state_.do_start + 4) & kAddress24;
                } else {
                    loop_last = kNoLoop;
                }
            }
            if (entry.kind != FastEntry::kPure && events_ != 0) {
                const uint8_t events = events_;
                events_ = 0;
                StopReason stop_reason = StopReason::kLimit;
                if ((events & kEventIdle) && request.stop_when_idle) {
                    stop_reason = StopReason::kIdle;
                } else if ((events & kEventPirWrite) && request.stop_on_pir_write) {
                    stop_reason = StopReason::kPirWrite;
                } else if ((events & kEventIllegal) && request.stop_on_illegal) {
                    stop_reason = StopReason::kIllegal;
                }
                if (stop_reason != StopReason::kLimit) {
                    sync();
                    return stop_reason;
                }
            }
        }
    }
    sync();
    return reason;
}

}  // namespace talvor::board
