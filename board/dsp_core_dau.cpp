// The DAU: forms A, B, C and D (multiply-accumulate, add, tap update) and
// the special functions. Accumulators hold host doubles clamped to the DSP
// word's exponent range; memory operands are DSP float words, results
// written to memory are rounded to the nearest word.
#include <cmath>

#include "board/dsp_blocks.h"
#include "board/dsp_core.h"
#include "board/dsp_dau_decoded.h"
#include "board/dsp_fast_path.h"
#include "board/dsp_float_model.h"
#include "board/dsp_jit.h"
#include "board/dsp_processor.h"
#include "board/dsp_registers.h"
#include "board/mu_law.h"
#include "isa/isa.h"

namespace talvor::board {

namespace {

namespace f = isa::dau;

// Register codes of r15..r19, the DAU increment registers 1..5.
constexpr uint32_t kIncrementRegisterCode[6] = {0, 17, 18, 19, 20, 21};

// The three operands' pointer codes with the "same as before" code 15
// resolved (Y takes X's pointer, Z takes Y's or else X's); an operand
// left with code 15 is invalid, which matters only where it is used.
void ResolveOperands(uint32_t word, OperandCode* x, OperandCode* y, OperandCode* z) {
    x->pointer = f::kXPointer.Get(word);
    x->increment = f::kXIncrement.Get(word);
    y->pointer = f::kYPointer.Get(word);
    y->increment = f::kYIncrement.Get(word);
    z->pointer = f::kZPointer.Get(word);
    z->increment = f::kZIncrement.Get(word);
    if (z->pointer == isa::kDauPointerSameAsPrevious) z->pointer = y->pointer;
    if (y->pointer == isa::kDauPointerSameAsPrevious) y->pointer = x->pointer;
    if (z->pointer == isa::kDauPointerSameAsPrevious) z->pointer = x->pointer;
}

bool ValidSource(const OperandCode& op) {
    if (op.pointer == isa::kDauPointerSameAsPrevious) return false;
    return op.pointer != 0 || op.increment <= isa::kDauSourceIbuf;
}
bool ValidResult(const OperandCode& op) {
    if (op.pointer == isa::kDauPointerSameAsPrevious) return false;
    return op.pointer != 0 || op.increment >= isa::kDauResultObuf;
}

}  // namespace

// The DAU's operand traffic on one core.
class DauUnit {
  public:
    explicit DauUnit(DspCore& core) : core_(core), s_(core.state_) {}

    struct Source {
        double value;
        uint32_t word;  // the operand's 32-bit word
    };

    uint32_t AccumulatorWord(uint32_t n) const {
        if (s_.acc_word_valid & (1u << n)) return s_.acc_word[n];
        return DoubleToDspWord(s_.acc[n]).word;
    }

    void PostModify(uint32_t pointer, uint32_t increment, bool reverse) {
        // Tested in the order of how often programs use them ("++" first).
        uint32_t step = 0;
        if (increment == isa::kDauIncrementStep) {
            step = 4;
        } else if (increment == isa::kDauIncrementNone) {
            return;
        } else if (increment == isa::kDauIncrementDecrement) {
            step = (0u - 4u) & kAddress24;
        } else {
            step = s_.reg[kIncrementRegisterCode[increment]];
        }
        s_.reg[pointer] = reverse ? core_.ReverseAdd(s_.reg[pointer], step)
                                  : (s_.reg[pointer] + step) & kAddress24;
    }

    Source Read(const OperandCode& op) {
        if (op.pointer == 0) {
            if (op.increment == isa::kDauSourceIbuf) {
                const uint32_t word = core_.serial_->TakeInput(core_.cycle());
                return Source{DspWordToDouble(word), word};
            }
            return Source{s_.acc[op.increment], AccumulatorWord(op.increment)};
        }
        return ReadMemory(op);
    }
    Source ReadMemory(const OperandCode& op) {
        const uint32_t word = core_.processor_.read32(s_.reg[op.pointer]);
        PostModify(op.pointer, op.increment, false);
        return Source{DspWordToDouble(word), word};
    }

    static bool NoResult(const OperandCode& op) {
        return op.pointer == 0 && op.increment == isa::kDauResultNone;
    }

    void Write(const OperandCode& op, bool reverse, uint32_t word) {
        if (op.pointer == 0) {
            if (op.increment == isa::kDauResultNone) return;
            bool ok = false;
            core_.WriteIo(op.increment == isa::kDauResultObuf ? isa::kIoObuf : isa::kIoPdr, word, 3,
                          &ok);
            return;
        }
        core_.NoteStore(s_.reg[op.pointer]);
        core_.processor_.write32(s_.reg[op.pointer], word);
        PostModify(op.pointer, op.increment, reverse);
    }

    // aN = value, with the DAU flags (unless keep_flags).
    void SetAccumulator(uint32_t n, double value, bool keep_flags = false) {
        // The common case first: a non-zero value inside the word's range
        // is kept as it is, is not zero and neither overflowed nor underflowed.
        const double magnitude = value < 0 ? -value : value;
        if (magnitude >= 0x1p-127 && magnitude <= 0x1.fffffep127) [[likely]] {
            s_.acc[n] = value;
            s_.acc_word_valid &= static_cast<uint8_t>(~(1u << n));
            if (keep_flags) return;
            s_.dn = value < 0;
            s_.dz = 0;
            s_.dv = 0;
            s_.du = 0;
            return;
        }
        bool overflow = false;
        bool underflow = false;
        value = ClampToDspRange(value, &overflow, &underflow);
        s_.acc[n] = value;
        s_.acc_word_valid &= static_cast<uint8_t>(~(1u << n));
        if (keep_flags) return;
        s_.dn = value < 0;
        s_.dz = value == 0;
        s_.dv = overflow;
        s_.du = underflow;
    }
    void SetWordView(uint32_t n, uint32_t word) {
        s_.acc_word[n] = word;
        s_.acc_word_valid |= static_cast<uint8_t>(1u << n);
    }

  private:
    DspCore& core_;
    DspState& s_;
};

namespace {
DauDecoded DecodeDauFields(uint32_t word) {
    DauDecoded d;
    d.word = word;
    d.filled = true;
    d.format = isa::FormatOf(word);
    d.m = f::kMultiplicand.Get(word);
    d.negate = f::kNegate.Get(word) != 0;
    d.minus = f::kSign.Get(word) != 0;
    d.z_reverse = f::kZReverse.Get(word) != 0;
    d.n = f::kAccumulator.Get(word);
    ResolveOperands(word, &d.x, &d.y, &d.z);
    // Which multiplicands each form takes: A 0..5 (and 6 is form D), B and C 0..4.
    const bool is_a = d.format == isa::Format::kDauA;
    const bool is_d = d.format == isa::Format::kDauD;
    d.uses_x = !(is_a && d.m == isa::kMultiplicandZero);
    d.z_none = d.z.pointer == 0 && d.z.increment == isa::kDauResultNone;
    d.valid = ValidSource(d.y) && ValidResult(d.z) && (!d.uses_x || ValidSource(d.x)) &&
              !(is_a && d.m > isa::kMultiplicandOne) &&
              !(!is_a && !is_d && d.m > isa::kMultiplicandZero) && isa::GroupOf(word) != 15;
    return d;
}
}  // namespace

// The core's constructor and destructor live here, where DauDecoded is whole.
DspCore::DspCore(DspProcessor& processor)
    : processor_(processor), dau_cache_(std::make_unique<DauDecoded[]>(kDauCacheSize)) {}

DspCore::~DspCore() = default;

namespace {

// Forms A to D once the word is decoded: the operands, the arithmetic and
// the result, for the general interpreter and the fast path alike.
template <isa::Format Form>
void RunDau(DauUnit& dau, DspState& state, const DauDecoded& d, bool memory_sources) {
    constexpr bool is_a = Form == isa::Format::kDauA;
    constexpr bool is_d = Form == isa::Format::kDauD;
    constexpr bool is_b = Form == isa::Format::kDauB;
    const uint32_t m = d.m;
    const uint32_t n = d.n;
    const bool negate = d.negate;
    const bool minus = d.minus;
    const bool z_reverse = d.z_reverse;
    const OperandCode& z = d.z;

    // Operands are taken in the order the statement reads them, Y before X,
    // then Z is written; each pointer is post-modified before the next
    // operand uses it.
    const DauUnit::Source ys = memory_sources ? dau.ReadMemory(d.y) : dau.Read(d.y);
    const DauUnit::Source xs = !d.uses_x        ? DauUnit::Source{0.0, 0}
                               : memory_sources ? dau.ReadMemory(d.x)
                                                : dau.Read(d.x);
    const double signed_y = negate ? -ys.value : ys.value;
    auto plus_minus = [&](double a, double b) { return minus ? a - b : a + b; };

    double result = 0.0;
    if constexpr (is_a) {
        if (m == isa::kMultiplicandZero) {
            result = signed_y;
        } else if (m == isa::kMultiplicandOne) {
            result = plus_minus(signed_y, xs.value);
        } else {
            result = plus_minus(signed_y, state.acc[m] * xs.value);
        }
        dau.SetAccumulator(n, result);
        if (!d.z_none) dau.Write(z, z_reverse, dau.AccumulatorWord(n));
        return;
    }
    if constexpr (is_d) {
        dau.Write(z, z_reverse, ys.word);  // the tap moves Y along the delay line
        dau.SetAccumulator(n, plus_minus(signed_y, xs.value));
        return;
    }
    // Forms B and C: aN = [-]M +/- Y * X, where M 0.0 takes no negation.
    const double base = m == isa::kMultiplicandZero ? 0.0 : (negate ? -state.acc[m] : state.acc[m]);
    result = plus_minus(base, ys.value * xs.value);
    if constexpr (is_b) {
        dau.Write(z, z_reverse, ys.word);
        dau.SetAccumulator(n, result);
        return;
    }
    dau.SetAccumulator(n, result);
    if (!d.z_none) dau.Write(z, z_reverse, dau.AccumulatorWord(n));
}

}  // namespace

void DspCore::ExecuteDau(uint32_t word, uint32_t at) {
    DauDecoded& d = dau_cache_[(word ^ (word >> 9) ^ (word >> 19)) & (kDauCacheSize - 1)];
    if (!d.filled || d.word != word) d = DecodeDauFields(word);
    if (!d.valid) return Illegal(word, at);
    DauUnit dau(*this);
    switch (d.format) {
        case isa::Format::kDauA:
            return RunDau<isa::Format::kDauA>(dau, state_, d, false);
        case isa::Format::kDauD:
            return RunDau<isa::Format::kDauD>(dau, state_, d, false);
        case isa::Format::kDauB:
            return RunDau<isa::Format::kDauB>(dau, state_, d, false);
        default:
            return RunDau<isa::Format::kDauC>(dau, state_, d, false);
    }
}

// Fast-path DAU words: decoded once into the core's table beside the entry.
struct FastDau {
    // Operands in memory, or (MemoryOnly false) accumulators as well.
    template <isa::Format Form, bool MemoryOnly>
    static void Memory(DspCore& core, const FastEntry& e) {
        const DauDecoded& d = *e.dau;
        DauUnit dau(core);
        RunDau<Form>(dau, core.state_, d, MemoryOnly);
    }
    // The multiply-accumulate of filters and dot products: form C with both
    // operands in memory and no Z, aN = [-]aM +/- *rY * *rX (or 0.0 +/- ...),
    // with the fields packed into the entry: a Y's pointer, b X's pointer,
    // c the accumulator, value Y's increment | X's << 3 | M << 6 | negate << 9.
    // The same steps as RunDau<kDauC> takes for such a word.
    // kStepBoth: both pointers step by "++", the form of every filter and
    // dot product, with the pointer arithmetic written out.
    // kFlags false leaves the DAU flags alone, for a word whose flags the
    // next words overwrite unread.
    template <bool kMinus, bool kMZero, bool kStepBoth = false, bool kFlags = true>
    static void Mac(DspCore& core, const FastEntry& e) {
        DspState& s = core.state_;
        DauUnit dau(core);
        const uint32_t packed = e.value;
        uint32_t y_word, x_word;
        if constexpr (kStepBoth) {
            const uint32_t y_at = s.reg[e.a];
            y_word = core.processor_.read32(y_at);
            s.reg[e.a] = (y_at + 4) & kAddress24;
            const uint32_t x_at = s.reg[e.b];
            x_word = core.processor_.read32(x_at);
            s.reg[e.b] = (x_at + 4) & kAddress24;
        } else {
            y_word = core.processor_.read32(s.reg[e.a]);
            dau.PostModify(e.a, packed & 7, false);
            x_word = core.processor_.read32(s.reg[e.b]);
            dau.PostModify(e.b, (packed >> 3) & 7, false);
        }
        const double product = DspWordToDouble(y_word) * DspWordToDouble(x_word);
        double base = 0.0;
        if constexpr (!kMZero) {
            const double m = s.acc[(packed >> 6) & 7];
            base = (packed >> 9) & 1 ? -m : m;
        }
        dau.SetAccumulator(e.c, kMinus ? base - product : base + product, !kFlags);
    }
};

template <bool kMinus, bool kMZero, bool kStepBoth>
void PairMac(FastHandler run, FastHandler* quiet) {
    if (run == &FastDau::Mac<kMinus, kMZero, kStepBoth, true>)
        *quiet = &FastDau::Mac<kMinus, kMZero, kStepBoth, false>;
}

FastHandler FastPath::QuietDau(FastHandler run) {
    FastHandler quiet = nullptr;
    PairMac<false, false, false>(run, &quiet);
    PairMac<false, true, false>(run, &quiet);
    PairMac<true, false, false>(run, &quiet);
    PairMac<true, true, false>(run, &quiet);
    PairMac<false, false, true>(run, &quiet);
    PairMac<false, true, true>(run, &quiet);
    PairMac<true, false, true>(run, &quiet);
    PairMac<true, true, true>(run, &quiet);
    return quiet;
}

FastPath::InlineForm FastPath::DauFormOf(FastHandler run) {
    InlineForm form;
    auto match = [&]<bool kMinus, bool kMZero>() {
        if (run != &FastDau::Mac<kMinus, kMZero, true, false>) return;
        form.kind = InlineForm::kMac;
        form.minus = kMinus;
        form.m_zero = kMZero;
    };
    match.template operator()<false, false>();
    match.template operator()<false, true>();
    match.template operator()<true, false>();
    match.template operator()<true, true>();
    return form;
}

// Here, where DauDecoded is whole.
void FastPath::Allocate(DspCore& core) {
    core.fast_table_ = std::make_unique<FastEntry[]>(kTableSize);
    core.fast_dau_ = std::make_unique<DauDecoded[]>(kTableSize);
}

bool FastPath::DecodeDau(FastEntry& e, uint32_t word, DauDecoded* slot) {
    const DauDecoded d = DecodeDauFields(word);
    if (!d.valid || DauTouchesIo(word)) return false;
    const bool memory_only = d.y.pointer != 0 && (!d.uses_x || d.x.pointer != 0);
    *slot = d;
    e.dau = slot;
    e.kind = FastEntry::kPure;  // no I/O and a valid word: no event
    e.writes = FastEntry::kDauFlags;
    e.stores = !d.z_none;
    if (memory_only && d.format == isa::Format::kDauC && d.z_none) {
        const bool m_zero = d.m == isa::kMultiplicandZero;
        e.a = static_cast<uint8_t>(d.y.pointer);
        e.b = static_cast<uint8_t>(d.x.pointer);
        e.c = static_cast<uint8_t>(d.n);
        e.value = d.y.increment | d.x.increment << 3 | (m_zero ? 0 : d.m) << 6 |
                  (d.negate ? 1u : 0u) << 9;
        const bool step_both =
            d.y.increment == isa::kDauIncrementStep && d.x.increment == isa::kDauIncrementStep;
        if (step_both) {
            e.run =
                d.minus
                    ? (m_zero ? &FastDau::Mac<true, true, true> : &FastDau::Mac<true, false, true>)
                    : (m_zero ? &FastDau::Mac<false, true, true>
                              : &FastDau::Mac<false, false, true>);
        } else {
            e.run = d.minus ? (m_zero ? &FastDau::Mac<true, true> : &FastDau::Mac<true, false>)
                            : (m_zero ? &FastDau::Mac<false, true> : &FastDau::Mac<false, false>);
        }
        return true;
    }
    using F = isa::Format;
    switch (d.format) {
        case F::kDauA:
            e.run =
                memory_only ? &FastDau::Memory<F::kDauA, true> : &FastDau::Memory<F::kDauA, false>;
            break;
        case F::kDauD:
            e.run =
                memory_only ? &FastDau::Memory<F::kDauD, true> : &FastDau::Memory<F::kDauD, false>;
            break;
        case F::kDauB:
            e.run =
                memory_only ? &FastDau::Memory<F::kDauB, true> : &FastDau::Memory<F::kDauB, false>;
            break;
        default:
            e.run =
                memory_only ? &FastDau::Memory<F::kDauC, true> : &FastDau::Memory<F::kDauC, false>;
            break;
    }
    return true;
}

bool FastPath::DauTouchesIo(uint32_t word) {
    OperandCode x{}, y{}, z{};
    ResolveOperands(word, &x, &y, &z);
    auto ibuf = [](const OperandCode& op) {
        return op.pointer == 0 && op.increment == isa::kDauSourceIbuf;
    };
    const bool io_result =
        z.pointer == 0 && (z.increment == isa::kDauResultObuf || z.increment == isa::kDauResultPdr);
    return ibuf(x) || ibuf(y) || io_result;
}

void DspCore::ExecuteSpecial(uint32_t word, uint32_t at) {
    const uint32_t function = f::kFunction.Get(word);
    const uint32_t n = f::kAccumulator.Get(word);
    OperandCode x{}, y{}, z{};
    ResolveOperands(word, &x, &y, &z);
    if (isa::IsInvalid(isa::Lookup(isa::kSpecialFunctionNames, function)) || !ValidSource(y) ||
        !ValidResult(z)) {
        return Illegal(word, at);
    }
    DauUnit dau(*this);
    const DauUnit::Source ys = dau.Read(y);
    const bool y_has_view =
        y.pointer == 0 && y.increment < 4 && (state_.acc_word_valid & (1u << y.increment)) != 0;

    // Converts to an integer of `bits` bits with the rounding dauc selects
    // (bit 4 set: toward zero; clear: to nearest), saturating with V set.
    auto to_integer = [&](unsigned bits) {
        const double limit = std::ldexp(1.0, static_cast<int>(bits) - 1);
        double v = (state_.dauc & 0x10) ? std::trunc(ys.value) : std::round(ys.value);
        bool saturated = false;
        if (v > limit - 1) {
            v = limit - 1;
            saturated = true;
        } else if (v < -limit) {
            v = -limit;
            saturated = true;
        }
        dau.SetAccumulator(n, v);
        state_.dv = saturated;
        const uint32_t out = static_cast<uint32_t>(static_cast<int32_t>(v));
        dau.SetWordView(n, out);
        dau.Write(z, false, out);
    };

    switch (function) {
        case isa::kFunctionIc:
            dau.SetAccumulator(n, MuLawDecode(static_cast<uint8_t>(ys.word)));
            break;
        case isa::kFunctionOc: {
            const double clamped = std::fmax(-32768.0, std::fmin(32767.0, std::round(ys.value)));
            const uint8_t code = MuLawEncode(static_cast<int>(clamped));
            dau.SetAccumulator(n, code);
            dau.SetWordView(n, code);
            break;
        }
        case isa::kFunctionFloat:
            dau.SetAccumulator(n, static_cast<int16_t>(ys.word & 0xFFFF));
            break;
        case isa::kFunctionFloat24:
            dau.SetAccumulator(n, static_cast<int32_t>(SignExtend24To32(ys.word)));
            break;
        case isa::kFunctionInt:
            return to_integer(16);
        case isa::kFunctionInt24:
            return to_integer(24);
        case isa::kFunctionRound: {
            const DspRounding r = DoubleToDspWord(ys.value);
            dau.SetAccumulator(n, DspWordToDouble(r.word));
            state_.dv = state_.dv || r.overflow;
            break;
        }
        case isa::kFunctionIfalt:
        case isa::kFunctionIfaeq:
        case isa::kFunctionIfagt: {
            const bool take = function == isa::kFunctionIfalt   ? state_.dn
                              : function == isa::kFunctionIfaeq ? state_.dz
                                                                : (!state_.dn && !state_.dz);
            if (take) {
                dau.SetAccumulator(n, ys.value, /*keep_flags=*/true);
                if (y_has_view) dau.SetWordView(n, ys.word);
            }
            break;
        }
        case isa::kFunctionIeee: {
            const uint32_t out = DspWordToIeeeBits(ys.word);
            dau.SetAccumulator(n, ys.value);
            dau.SetWordView(n, out);
            break;
        }
        case isa::kFunctionDsp: {
            const uint32_t out = IeeeBitsToDspWord(ys.word);
            dau.SetAccumulator(n, DspWordToDouble(out));
            dau.SetWordView(n, out);
            break;
        }
        case isa::kFunctionSeed: {
            // The reciprocal, rounded to a DSP word: a seed as good as any
            // Newton step expects. 1/0 saturates with V set.
            if (ys.value == 0.0) {
                dau.SetAccumulator(n, HUGE_VAL);
            } else {
                const DspRounding r = DoubleToDspWord(1.0 / ys.value);
                dau.SetAccumulator(n, DspWordToDouble(r.word));
                state_.dv = state_.dv || r.overflow;
            }
            break;
        }
        default:
            return Illegal(word, at);
    }
    dau.Write(z, false, dau.AccumulatorWord(n));
}

}  // namespace talvor::board
