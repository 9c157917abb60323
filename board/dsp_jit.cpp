// Code generation for the JIT engine. Every inline sequence does what the
// handler it replaces does (the general interpreter's steps, for DAU words),
// step for step: the same masks, the same order of reads, pointer steps and
// stores, and the same double operations (one SSE2 multiply or add each,
// never fused), so results agree to the bit; the rare paths call small pure
// helpers, and whatever is not inline is a call of the handler itself.
#include "board/dsp_jit.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <functional>
#include <iterator>
#include <mutex>
#include <vector>

#include "board/dsp_alu.h"
#include "board/dsp_blocks.h"
#include "board/dsp_core.h"
#include "board/dsp_dau_decoded.h"
#include "board/dsp_fast_path.h"
#include "board/dsp_float_model.h"
#include "board/dsp_processor.h"
#include "board/dsp_registers.h"
#include "board/dsp_state.h"
#include "isa/isa.h"

#if TALVOR_HAVE_JIT
#include <asmjit/x86.h>

#include <cstdio>
#include <cstdlib>
#endif

#if TALVOR_HAVE_JIT
// The distribution's static asmjit reaches stderr from one object file (its
// diagnostics) in a way a shared object cannot hold, and the board library
// goes into the Python module too: its three functions, defined here, keep
// that object out of every link. They must land in the library's versioned
// namespace: Clang does not extend it through `asmjit::DebugUtils`.
namespace asmjit {
inline namespace ASMJIT_ABI_NAMESPACE {
namespace DebugUtils {
const char* errorAsString(Error) noexcept {
    return "code generator error";
}
void debugOutput(const char* text) noexcept {
    std::fputs(text, stderr);
}
void assertionFailed(const char* file, int line, const char* message) noexcept {
    std::fprintf(stderr, "code generator assertion failed at %s:%d: %s\n", file, line, message);
    std::abort();
}
}  // namespace DebugUtils
}  // namespace ASMJIT_ABI_NAMESPACE
}  // namespace asmjit
#endif

namespace talvor::board {

#if TALVOR_HAVE_JIT

namespace {

namespace x86 = asmjit::x86;

// An accumulator value outside the word's range (or not a number): what
// DauUnit::SetAccumulator does there, with the DAU flags unless `flags` is 0
// (its keep_flags).
void SetAccumulatorOutOfRange(DspState* s, uint32_t n, double value, uint32_t flags) {
    bool overflow = false;
    bool underflow = false;
    value = ClampToDspRange(value, &overflow, &underflow);
    s->acc[n] = value;
    s->acc_word_valid &= static_cast<uint8_t>(~(1u << n));
    if (flags == 0) return;
    s->dn = value < 0;
    s->dz = value == 0;
    s->dv = overflow;
    s->du = underflow;
}

// The rare paths of the inline DAU words: pure functions, no dispatch.
uint32_t RoundedWord(double value) {
    return DoubleToDspWord(value).word;
}
// A pointer stepped with the carry running downwards (bit-reversed order).
uint32_t ReverseAdd24(uint32_t pointer, uint32_t step) {
    return Alu(isa::kCauHash, pointer, step, 24).value;
}
uint32_t ReadWordWrapping(const DspProcessor* processor, uint32_t address) {
    return processor->read32(address);
}

// Where the generated code finds the core's store bookkeeping (NoteStore's
// counters and the page versions write32 keeps).
struct CoreAddresses {
    DspCore* core = nullptr;
    const DspProcessor* processor = nullptr;
    bool* watch_hit = nullptr;  // set by a store into the running code
    uint64_t* effects = nullptr;
    uint64_t* versions = nullptr;
    const uint8_t* events = nullptr;
};

constexpr uint32_t kLastWord = DspProcessor::kMemorySize - 4;
// Register codes of r15..r19, the DAU increment registers 1..5.
constexpr uint32_t kDauIncrementRegister[6] = {0, 17, 18, 19, 20, 21};

struct alignas(16) Constants {
    uint64_t sign_mask[2] = {0x8000000000000000ull, 0x8000000000000000ull};
    uint64_t magnitude_mask[2] = {0x7FFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull};
    double smallest = 0x1p-127;       // the smallest positive word
    double largest = 0x1.fffffep127;  // the word 0x7FFFFFFF
};
const Constants kConstants;

uint64_t BitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Offsets into DspState, which is plain data.
int32_t RegAt(uint32_t code) {
    return static_cast<int32_t>(offsetof(DspState, reg) + 4 * code);
}
int32_t AccAt(uint32_t n) {
    return static_cast<int32_t>(offsetof(DspState, acc) + 8 * n);
}

// Registers the generated code keeps: r12 the passes left of a stretch,
// r14 the state, r15 DSP memory. In a body done wholly inline ebx, r10d,
// r11d, r13d and ebp hold DSP registers, xmm8 to xmm11 the accumulators a0
// to a3 and xmm12 to xmm14 the bounds of an accumulator's range, for the
// whole loop: no DSP value then goes through memory from one pass to the
// next. r8d and r9d carry a DAU word's operand words within the word.
const x86::Gp kPasses = x86::r12;
const x86::Gp kState = x86::r14;
const x86::Gp kMemory = x86::r15;
const x86::Gp kCacheRegisters[] = {x86::ebx, x86::r10d, x86::r11d, x86::r13d, x86::ebp};

x86::Mem RegMem(uint32_t code) {
    return x86::dword_ptr(kState, RegAt(code));
}
x86::Mem AccMem(uint32_t n) {
    return x86::qword_ptr(kState, AccAt(n));
}

// The CAU operations done inline (a compare or test without flags does
// nothing).
bool IsInlineAlu(uint32_t op) {
    switch (op) {
        case isa::kCauAdd:
        case isa::kCauSubtract:
        case isa::kCauReverseSubtract:
        case isa::kCauXor:
        case isa::kCauOr:
        case isa::kCauAnd:
        case isa::kCauAndNot:
        case isa::kCauCompare:
        case isa::kCauTest:
            return true;
        default:
            return false;
    }
}

// eax = eax op ecx on `mask`-wide operands, as Alu computes the value.
void EmitAluValue(x86::Assembler& a, uint32_t op, uint32_t mask) {
    a.and_(x86::eax, mask);
    a.and_(x86::ecx, mask);
    switch (op) {
        case isa::kCauAdd:
            a.add(x86::eax, x86::ecx);
            break;
        case isa::kCauSubtract:
            a.sub(x86::eax, x86::ecx);
            break;
        case isa::kCauReverseSubtract:
            a.sub(x86::ecx, x86::eax);
            a.mov(x86::eax, x86::ecx);
            break;
        case isa::kCauXor:
            a.xor_(x86::eax, x86::ecx);
            break;
        case isa::kCauOr:
            a.or_(x86::eax, x86::ecx);
            break;
        case isa::kCauAnd:
            a.and_(x86::eax, x86::ecx);
            break;
        default:  // and-not
            a.not_(x86::ecx);
            a.and_(x86::eax, x86::ecx);
            break;
    }
    a.and_(x86::eax, mask);
}

// xmm = the value of the word in `word` (clobbers word, edx and rax): its
// mantissa as a signed number times the scale of its exponent.
void EmitWordToDouble(x86::Assembler& a, const x86::Gp& word, const x86::Xmm& out) {
    a.movzx(x86::edx, word.r8());
    a.sar(word, 8);
    a.xor_(word, 1 << 23);
    a.xorps(out, out);
    a.cvtsi2sd(out, word);
    a.mov(x86::rax, reinterpret_cast<uint64_t>(kDspExponentScale.data()));
    a.mulsd(out, x86::qword_ptr(x86::rax, x86::rdx, 3));
}

using Form = FastPath::InlineForm;

// A DAU word of forms A to D done inline: sources in memory or accumulators
// (Y in memory where its word is stored: forms B and D), the result to
// memory (its pointer stepped with the reverse carry by a helper) or
// nowhere. I/O words are never pure.
bool InlineDau(const FastEntry& e) {
    if (e.dau == nullptr || e.kind != FastEntry::kPure) return false;
    const DauDecoded& d = *e.dau;
    using F = isa::Format;
    if (d.format != F::kDauA && d.format != F::kDauB && d.format != F::kDauC &&
        d.format != F::kDauD) {
        return false;
    }
    auto source_ok = [](const OperandCode& op) { return op.pointer != 0 || op.increment < 4; };
    if (!source_ok(d.y) || (d.uses_x && !source_ok(d.x))) return false;
    const bool stores_y = d.format == F::kDauB || d.format == F::kDauD;
    if (stores_y && d.y.pointer == 0) return false;
    if (!d.z_none && d.z.pointer == 0) return false;
    return true;
}

// The special function words done inline: the conversions between IEEE
// single and the DSP's word, "[*rZ =] aN = ieee(*rY)" and "... dsp(*rY)",
// with pointers (no I/O: such words are not plain).
struct SpecialFields {
    uint32_t function = 0, n = 0;
    OperandCode y{}, z{};
    bool z_none = false;
};
bool InlineSpecial(const FastEntry& e, SpecialFields* out = nullptr) {
    namespace f = isa::dau;
    if (e.kind != FastEntry::kPlain || isa::FormatOf(e.word) != isa::Format::kDauSpecial)
        return false;
    SpecialFields s;
    s.function = f::kFunction.Get(e.word);
    s.n = f::kAccumulator.Get(e.word);
    s.y = {f::kYPointer.Get(e.word), f::kYIncrement.Get(e.word)};
    s.z = {f::kZPointer.Get(e.word), f::kZIncrement.Get(e.word)};
    // "Same as before", resolved as the general interpreter does it: Z takes
    // Y's pointer, Y takes X's (Z then X's too).
    const uint32_t x_pointer = f::kXPointer.Get(e.word);
    if (s.z.pointer == isa::kDauPointerSameAsPrevious) s.z.pointer = s.y.pointer;
    if (s.y.pointer == isa::kDauPointerSameAsPrevious) s.y.pointer = x_pointer;
    if (s.z.pointer == isa::kDauPointerSameAsPrevious) s.z.pointer = x_pointer;
    s.z_none = s.z.pointer == 0 && s.z.increment == isa::kDauResultNone;
    auto named = [](uint32_t pointer) {
        return pointer != 0 && pointer != isa::kDauPointerSameAsPrevious;
    };
    if (s.function != isa::kFunctionIeee && s.function != isa::kFunctionDsp) return false;
    if (!named(s.y.pointer) || !(s.z_none || named(s.z.pointer))) return false;
    if (out) *out = s;
    return true;
}

// The multiply-accumulate's own inline sequence (both pointers "++", not the same).
bool InlineMac(const FastEntry& e, const Form& form) {
    return form.kind == Form::kMac && e.a != e.b;
}

// True when the word is done inline rather than called.
bool Inline(const FastEntry& e, const Form& form) {
    switch (form.kind) {
        case Form::kNop:
        case Form::kSetConstant:
        case Form::kAddToBase:
        case Form::kMove:
            return true;
        case Form::kBinary:
        case Form::kImmediate:
            return IsInlineAlu(form.op);
        case Form::kMac:
        case Form::kNone:
            return InlineMac(e, form) || InlineDau(e) || InlineSpecial(e);
    }
    return false;
}

class Emitter {
  public:
    // The block's first `words` words, run with `handlers`.
    Emitter(x86::Assembler& a, const Block& b, size_t words, const FastHandler* handlers,
            DspCore& core, const CoreAddresses& at)
        : a_(a),
          core_(core),
          at_(at),
          watch_hit_(at.watch_hit),
          watch_low_(b.start - 3),
          watch_bytes_(4 * static_cast<uint32_t>(b.ops.size()) + 3) {
        // Kept in host registers only when every word is inline: the body
        // then calls nothing but its rare slow paths, which write the cache
        // back before and read it again after.
        bool all_inline = true;
        bool sets_views = false;
        uint32_t uses[32] = {};
        views_upto_.assign(words, 0);
        for (size_t i = 0; i < words; ++i) {
            const FastEntry& e = b.ops[i];
            const Form form = FastPath::FormOf(handlers[i]);
            if (!Inline(e, form)) {
                all_inline = false;
                break;
            }
            views_upto_[i] = i > 0 ? views_upto_[i - 1] : 0;
            if (e.dau != nullptr) {
                const uint32_t n = InlineMac(e, form) ? e.c : e.dau->n;
                views_upto_[i] |= static_cast<uint8_t>(1u << n);
            }
            if (e.stores) cleared_at_entry_ = false;
            SpecialFields special;
            if (InlineSpecial(e, &special)) {
                sets_views = true;
                cleared_at_entry_ = false;  // it sets a word view
                uses[special.y.pointer] += 2;
                if (!special.z_none) uses[special.z.pointer] += 2;
                cached_acc_ |= static_cast<uint8_t>(1u << special.n);
                continue;
            }
            if (e.dau != nullptr && !InlineMac(e, form)) {
                const DauDecoded& d = *e.dau;
                auto use = [&](const OperandCode& op) {
                    if (op.pointer == 0) {
                        cached_acc_ |= static_cast<uint8_t>(1u << op.increment);
                        return;
                    }
                    uses[op.pointer] += 2;
                    if (op.increment >= 1 && op.increment <= 5)
                        uses[kDauIncrementRegister[op.increment]] += 1;
                };
                use(d.y);
                if (d.uses_x) use(d.x);
                if (!d.z_none) use(d.z);
                cached_acc_ |= static_cast<uint8_t>(1u << d.n);
                if (d.m < 4 && d.format != isa::Format::kDauD)
                    cached_acc_ |= static_cast<uint8_t>(1u << d.m);
                continue;
            }
            switch (form.kind) {
                case Form::kBinary:
                    uses[e.c] += 1;
                    [[fallthrough]];
                case Form::kAddToBase:
                case Form::kMove:
                case Form::kMac:
                    uses[e.b] += 1;
                    [[fallthrough]];
                default:
                    uses[e.a] += form.kind == Form::kNop ? 0 : 1;
                    break;
            }
            if (form.kind == Form::kMac) {
                written_acc_ |= static_cast<uint8_t>(1u << e.c);
                cached_acc_ |= static_cast<uint8_t>(1u << e.c);
                if (!form.m_zero) cached_acc_ |= static_cast<uint8_t>(1u << ((e.value >> 6) & 7));
            }
        }
        if (!all_inline) {
            cached_acc_ = 0;
            written_acc_ = 0;
            return;
        }
        // A body that may be left mid-pass clears word views where it writes,
        // or (when nothing in it sets one) where it is left: the accumulators
        // written so far, all of them after a whole pass.
        if (!cleared_at_entry_) written_acc_ = 0;
        if (!sets_views) {
            defer_views_ = true;
            written_acc_ = 0;
        }
        // Nothing is called but rare paths: the range's bounds stay in
        // xmm12 to xmm14 (loaded again after each of those calls).
        range_in_xmm_ = true;
        for (const x86::Gp& host : kCacheRegisters) {
            uint32_t best = 0;
            for (uint32_t code = 1; code < 32; ++code) {
                if (uses[code] > uses[best]) best = code;
            }
            if (uses[best] == 0) break;
            uses[best] = 0;
            reg_[best] = host;
            cached_codes_[cached_count_++] = best;
        }
    }

    // Before the loop: the cache filled; the word views of the accumulators
    // the first pass writes cleared at once (nothing in the body reads them).
    void Enter() {
        Reload();
        if (written_acc_ != 0) {
            a_.and_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)),
                    static_cast<int32_t>(static_cast<uint8_t>(~written_acc_)));
        }
    }
    // After it, and around calls: the cache written back, and read again.
    void Flush() {
        for (uint32_t k = 0; k < cached_count_; ++k)
            a_.mov(RegMem(cached_codes_[k]), reg_[cached_codes_[k]]);
        for (uint32_t n = 0; n < 4; ++n) {
            if (cached_acc_ & (1u << n)) a_.movsd(AccMem(n), AccXmm(n));
        }
    }
    // (Only rcx besides what it fills: rax may hold a helper's result.)
    void Reload() {
        for (uint32_t k = 0; k < cached_count_; ++k)
            a_.mov(reg_[cached_codes_[k]], RegMem(cached_codes_[k]));
        for (uint32_t n = 0; n < 4; ++n) {
            if (cached_acc_ & (1u << n)) a_.movsd(AccXmm(n), AccMem(n));
        }
        if (range_in_xmm_) {
            a_.mov(x86::rcx, reinterpret_cast<uint64_t>(&kConstants));
            a_.movapd(x86::xmm12, x86::xmmword_ptr(x86::rcx, offsetof(Constants, magnitude_mask)));
            a_.movsd(x86::xmm13, x86::qword_ptr(x86::rcx, offsetof(Constants, smallest)));
            a_.movsd(x86::xmm14, x86::qword_ptr(x86::rcx, offsetof(Constants, largest)));
        }
    }

    // The word inline where its handler's form allows, else a call.
    // False for a call.
    bool Word(const FastEntry& e, FastHandler run) {
        const Form form = FastPath::FormOf(run);
        if (!Inline(e, form)) {
            Call(e, run);
            return false;
        }
        SpecialFields special;
        if (InlineSpecial(e, &special)) {
            Special(special, run == e.run);
            return true;
        }
        WordInline(e, run, form);
        return true;
    }

  private:
    void WordInline(const FastEntry& e, FastHandler run, const Form& form) {
        // The flags of a word stored unless the blocks engine found them
        // dead (it then chose a handler without them).
        if ((form.kind == Form::kNone || form.kind == Form::kMac) && !InlineMac(e, form))
            return Dau(e, run == e.run);
        switch (form.kind) {
            case Form::kSetConstant:
                if (reg_[e.a].isValid()) {
                    a_.mov(reg_[e.a], e.value);
                } else {
                    a_.mov(RegMem(e.a), e.value);
                }
                return;
            case Form::kAddToBase:
                Load(x86::eax, e.b);
                a_.add(x86::eax, e.value);
                a_.and_(x86::eax, kAddress24);
                Store(e.a, x86::eax);
                return;
            case Form::kMove:
                Load(x86::eax, e.b);
                a_.and_(x86::eax, form.wide ? kAddress24 : 0xFFFFu);
                StoreResult(e.a, form.wide);
                return;
            case Form::kBinary:
            case Form::kImmediate:
                return Alu(e, form);
            case Form::kMac:
                return Mac(e, form, run);
            default:  // a nop, or a compare or test nobody reads
                return;
        }
    }

    void Call(const FastEntry& e, FastHandler run) {
        Flush();
        a_.mov(x86::rdi, reinterpret_cast<uint64_t>(&core_));
        a_.mov(x86::rsi, reinterpret_cast<uint64_t>(&e));
        a_.mov(x86::rax, reinterpret_cast<uint64_t>(run));
        a_.call(x86::rax);
        Reload();
    }

    void Load(const x86::Gp& to, uint32_t code) {
        if (reg_[code].isValid()) {
            a_.mov(to, reg_[code]);
        } else {
            a_.mov(to, RegMem(code));
        }
    }
    void Store(uint32_t code, const x86::Gp& from) {
        if (reg_[code].isValid()) {
            a_.mov(reg_[code], from);
        } else {
            a_.mov(RegMem(code), from);
        }
    }
    // Register `code` = eax, sign-extended from 16 bits for a narrow result.
    void StoreResult(uint32_t code, bool wide) {
        if (!wide) {
            a_.movsx(x86::eax, x86::ax);
            a_.and_(x86::eax, kAddress24);
        }
        Store(code, x86::eax);
    }
    // Register `code` = (address + 4) mod 2^24.
    void Step(uint32_t code, const x86::Gp& address) {
        const x86::Gp to = reg_[code].isValid() ? reg_[code] : x86::Gp(x86::ecx);
        a_.lea(to, x86::dword_ptr(address, 4));
        a_.and_(to, kAddress24);
        if (!reg_[code].isValid()) a_.mov(RegMem(code), to);
    }
    x86::Xmm AccXmm(uint32_t n) const { return x86::xmm(8 + n); }
    bool AccCached(uint32_t n) const { return (cached_acc_ >> n) & 1; }

    void Alu(const FastEntry& e, const Form& form) {
        const uint32_t op = form.op;
        if (op == isa::kCauCompare || op == isa::kCauTest) return;  // no result, no flags
        const uint32_t mask = form.wide ? kAddress24 : 0xFFFFu;
        if (form.kind == Form::kBinary) {
            Load(x86::eax, e.b);
            Load(x86::ecx, e.c);
            EmitAluValue(a_, op, mask);
        } else if (op == isa::kCauReverseSubtract) {  // value - rA
            a_.mov(x86::eax, e.value);
            Load(x86::ecx, e.a);
            EmitAluValue(a_, isa::kCauSubtract, mask);
        } else {
            Load(x86::eax, e.a);
            a_.mov(x86::ecx, e.value);
            EmitAluValue(a_, op, mask);
        }
        StoreResult(e.a, form.wide);
    }

    // aN = base +/- *rY++ * *rX++ without flags, as FastDau::Mac does it;
    // a pointer at the top of memory (a read that wraps) takes the handler.
    void Mac(const FastEntry& e, const Form& form, FastHandler run) {
        x86::Assembler& a = a_;
        const asmjit::Label slow = a.newLabel();
        const asmjit::Label range = a.newLabel();
        const asmjit::Label done = a.newLabel();
        constexpr uint32_t kLastWord = DspProcessor::kMemorySize - 4;
        Load(x86::esi, e.a);
        a.cmp(x86::esi, kLastWord);
        a.ja(slow);
        Load(x86::edi, e.b);
        a.cmp(x86::edi, kLastWord);
        a.ja(slow);
        a.mov(x86::r8d, x86::dword_ptr(kMemory, x86::rsi));  // Y's word
        Step(e.a, x86::rsi);
        a.mov(x86::r9d, x86::dword_ptr(kMemory, x86::rdi));  // X's word
        Step(e.b, x86::rdi);
        EmitWordToDouble(a, x86::r8d, x86::xmm0);
        EmitWordToDouble(a, x86::r9d, x86::xmm1);
        a.mulsd(x86::xmm0, x86::xmm1);  // the product, Y * X
        const uint32_t packed = e.value;
        if (form.m_zero) {
            a.xorps(x86::xmm2, x86::xmm2);
        } else {
            const uint32_t m = (packed >> 6) & 7;
            if (AccCached(m)) {
                a.movapd(x86::xmm2, AccXmm(m));
            } else {
                a.movsd(x86::xmm2, AccMem(m));
            }
            if ((packed >> 9) & 1) {
                a.mov(x86::rax, reinterpret_cast<uint64_t>(&kConstants.sign_mask));
                a.xorpd(x86::xmm2, x86::xmmword_ptr(x86::rax));
            }
        }
        if (form.minus) {
            a.subsd(x86::xmm2, x86::xmm0);
        } else {
            a.addsd(x86::xmm2, x86::xmm0);
        }
        // In the word's range: kept as it is; otherwise clamped (a NaN
        // compares unordered and goes there too).
        // On the bits without the sign, that is one unsigned range: from the
        // smallest word's up to the largest's (infinities and NaNs lie above).
        a.movq(x86::rax, x86::xmm2);
        a.add(x86::rax, x86::rax);
        a.mov(x86::rcx, uint64_t{0} - (BitsOf(0x1p-127) << 1));
        a.add(x86::rax, x86::rcx);
        a.mov(x86::rcx, (BitsOf(0x1.fffffep127) << 1) - (BitsOf(0x1p-127) << 1));
        a.cmp(x86::rax, x86::rcx);
        a.ja(range);
        if (AccCached(e.c)) {
            a.movapd(AccXmm(e.c), x86::xmm2);  // its word view cleared at entry, or here
            if (!cleared_at_entry_ && !defer_views_) {
                a.and_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)),
                       static_cast<int32_t>(static_cast<uint8_t>(~(1u << e.c))));
            }
        } else {
            a.movsd(AccMem(e.c), x86::xmm2);
            a.and_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)),
                   static_cast<int32_t>(static_cast<uint8_t>(~(1u << e.c))));
        }
        a.bind(done);
        // The rare paths, out of the loop's straight line.
        // The entry itself, not a copy: its address goes into the code.
        const FastEntry* entry = &e;
        deferred_.push_back([this, entry, run, slow, range, done] {
            const FastEntry& e = *entry;
            x86::Assembler& a = a_;
            a.bind(range);
            Flush();
            a.mov(x86::rdi, kState);
            a.mov(x86::esi, e.c);
            a.movapd(x86::xmm0, x86::xmm2);
            a.xor_(x86::edx, x86::edx);
            a.mov(x86::rax, reinterpret_cast<uint64_t>(&SetAccumulatorOutOfRange));
            a.call(x86::rax);
            Reload();
            a.jmp(done);
            a.bind(slow);
            Call(e, run);
            a.jmp(done);
        });
    }

    // ---- DAU words of forms A to D, as RunDau does them ----

    // Y's word into r8d and X's into r9d (memory sources), each pointer
    // stepped before the next operand is read; then the arithmetic in
    // doubles, one SSE2 operation per C++ operation in RunDau's order;
    // the accumulator set with its flags; then Z written.
    void Dau(const FastEntry& e, bool flags) {
        using F = isa::Format;
        x86::Assembler& a = a_;
        const DauDecoded& d = *e.dau;
        if (d.y.pointer != 0) ReadOperand(d.y, x86::r8d);
        if (d.uses_x && d.x.pointer != 0) ReadOperand(d.x, x86::r9d);
        SourceValue(d.y, x86::r8d, x86::xmm0);
        if (d.uses_x) SourceValue(d.x, x86::r9d, x86::xmm1);
        if (d.format == F::kDauA || d.format == F::kDauD) {
            // aN = [-]Y, or [-]Y +/- X, or [-]Y +/- aM * X.
            if (d.negate) Negate(x86::xmm0);
            if (d.format == F::kDauA && d.m == isa::kMultiplicandZero) {
                a.movapd(x86::xmm2, x86::xmm0);
            } else {
                x86::Xmm other = x86::xmm1;
                if (d.format == F::kDauA && d.m < 4) {
                    AccValue(d.m, x86::xmm3);
                    a.mulsd(x86::xmm3, x86::xmm1);
                    other = x86::xmm3;
                }
                PlusMinus(x86::xmm0, other, d.minus);
                a.movapd(x86::xmm2, x86::xmm0);
            }
        } else {
            // aN = [-]aM +/- Y * X, or 0.0 +/- Y * X.
            a.mulsd(x86::xmm0, x86::xmm1);
            if (d.m == isa::kMultiplicandZero) {
                a.xorps(x86::xmm2, x86::xmm2);
            } else {
                AccValue(d.m, x86::xmm2);
                if (d.negate) Negate(x86::xmm2);
            }
            PlusMinus(x86::xmm2, x86::xmm0, d.minus);
        }
        // The accumulator and the store touch nothing in common: the order
        // of forms B and D (store first) makes no difference.
        SetAccumulator(d.n, flags);
        if (d.z_none) return;
        if (d.format == F::kDauA || d.format == F::kDauC) {
            RoundAccumulator(d.n);  // eax
        } else {
            a.mov(x86::eax, x86::r8d);  // Y's word moves along
        }
        StoreOperand(d.z, d.z_reverse);
    }

    // As ExecuteSpecial does ieee and dsp: the word converted by the pure
    // helper, aN its value (with flags), aN's word view the converted word,
    // and Z written with it.
    void Special(const SpecialFields& f, bool flags) {
        x86::Assembler& a = a_;
        ReadOperand(f.y, x86::r8d);
        a.mov(x86::edi, x86::r8d);
        if (f.function == isa::kFunctionIeee) {
            EmitDspToIeee();
        } else {
            EmitIeeeToDsp();
        }
        a.mov(x86::r9d, x86::eax);  // the converted word
        // ieee: the value of Y's word; dsp: that of the converted one.
        a.mov(x86::esi, f.function == isa::kFunctionIeee ? x86::r8d : x86::r9d);
        EmitWordToDouble(a, x86::esi, x86::xmm2);
        SetAccumulator(f.n, flags);
        a.mov(x86::dword_ptr(kState, static_cast<int32_t>(offsetof(DspState, acc_word) + 4 * f.n)),
              x86::r9d);
        a.or_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)),
              static_cast<int32_t>(1u << f.n));
        if (f.z_none) return;
        a.mov(x86::eax, x86::r9d);
        StoreOperand(f.z);
    }

    // eax = IeeeBitsToDspWord(edi), step for step (clobbers ecx, edx).
    void EmitIeeeToDsp() {
        x86::Assembler& a = a_;
        const asmjit::Label zero = a.newLabel();
        const asmjit::Label negative_zero = a.newLabel();
        const asmjit::Label pack = a.newLabel();
        const asmjit::Label done = a.newLabel();
        a.test(x86::edi, x86::edi);
        a.jz(zero);
        a.mov(x86::eax, x86::edi);
        a.shr(x86::eax, 23);
        a.and_(x86::eax, 0xFF);  // e
        a.mov(x86::ecx, x86::edi);
        a.and_(x86::ecx, 0x7FFFFF);  // m, then f
        a.cmp(x86::eax, 255);        // e < 255: e + 1 (the carry), else 255
        a.adc(x86::eax, 0);
        a.test(x86::edi, x86::edi);
        a.jns(pack);
        a.test(x86::ecx, x86::ecx);
        a.jz(negative_zero);
        a.mov(x86::edx, 1u << 23);  // f = 2^23 - m
        a.sub(x86::edx, x86::ecx);
        a.mov(x86::ecx, x86::edx);
        a.jmp(pack);
        a.bind(negative_zero);  // f = 0, e = (e - 1) & 0xFF
        a.dec(x86::eax);
        a.and_(x86::eax, 0xFF);
        a.bind(pack);  // s << 31 | f << 8 | e
        a.shl(x86::ecx, 8);
        a.or_(x86::eax, x86::ecx);
        a.mov(x86::edx, x86::edi);
        a.and_(x86::edx, 0x80000000u);
        a.or_(x86::eax, x86::edx);
        a.jmp(done);
        a.bind(zero);
        a.xor_(x86::eax, x86::eax);
        a.bind(done);
    }
    // eax = DspWordToIeeeBits(edi), step for step (clobbers ecx, edx).
    void EmitDspToIeee() {
        x86::Assembler& a = a_;
        const asmjit::Label zero = a.newLabel();
        const asmjit::Label negative_zero = a.newLabel();
        const asmjit::Label pack = a.newLabel();
        const asmjit::Label done = a.newLabel();
        a.test(x86::edi, x86::edi);
        a.jz(zero);
        a.mov(x86::ecx, x86::edi);
        a.shr(x86::ecx, 8);
        a.and_(x86::ecx, 0x7FFFFF);  // f, then m
        a.mov(x86::eax, x86::edi);
        a.and_(x86::eax, 0xFF);  // e
        a.sub(x86::eax, 1);      // e > 0: e - 1, else 0 (the borrow)
        a.adc(x86::eax, 0);
        a.test(x86::edi, x86::edi);
        a.jns(pack);
        a.test(x86::ecx, x86::ecx);
        a.jz(negative_zero);
        a.mov(x86::edx, 1u << 23);  // m = 2^23 - f
        a.sub(x86::edx, x86::ecx);
        a.mov(x86::ecx, x86::edx);
        a.jmp(pack);
        a.bind(negative_zero);  // m = 0, e = (e + 1) & 0xFF
        a.inc(x86::eax);
        a.and_(x86::eax, 0xFF);
        a.bind(pack);  // s << 31 | e << 23 | m
        a.shl(x86::eax, 23);
        a.or_(x86::eax, x86::ecx);
        a.mov(x86::edx, x86::edi);
        a.and_(x86::edx, 0x80000000u);
        a.or_(x86::eax, x86::edx);
        a.jmp(done);
        a.bind(zero);
        a.xor_(x86::eax, x86::eax);
        a.bind(done);
    }

    void Negate(const x86::Xmm& xmm) {
        a_.mov(x86::rax, reinterpret_cast<uint64_t>(&kConstants.sign_mask));
        a_.xorpd(xmm, x86::xmmword_ptr(x86::rax));
    }
    // to = to +/- other.
    void PlusMinus(const x86::Xmm& to, const x86::Xmm& other, bool minus) {
        if (minus) {
            a_.subsd(to, other);
        } else {
            a_.addsd(to, other);
        }
    }
    void AccValue(uint32_t n, const x86::Xmm& to) {
        if (AccCached(n)) {
            a_.movapd(to, AccXmm(n));
        } else {
            a_.movsd(to, AccMem(n));
        }
    }
    // A source's value: its memory word converted, or an accumulator.
    void SourceValue(const OperandCode& op, const x86::Gp& word, const x86::Xmm& to) {
        if (op.pointer == 0) return AccValue(op.increment, to);
        a_.mov(x86::esi, word);
        EmitWordToDouble(a_, x86::esi, to);
    }

    // rP stepped as DauUnit::PostModify does it (no reverse carry).
    void PostModify(const OperandCode& op) {
        if (op.increment == isa::kDauIncrementNone) return;
        if (reg_[op.pointer].isValid()) {  // stepped where it is kept
            const x86::Gp& pointer = reg_[op.pointer];
            if (op.increment == isa::kDauIncrementStep) {
                a_.add(pointer, 4);
            } else if (op.increment == isa::kDauIncrementDecrement) {
                a_.add(pointer, (0u - 4u) & kAddress24);
            } else {
                Load(x86::edx, kDauIncrementRegister[op.increment]);
                a_.add(pointer, x86::edx);
            }
            a_.and_(pointer, kAddress24);
            return;
        }
        Load(x86::ecx, op.pointer);
        if (op.increment == isa::kDauIncrementStep) {
            a_.add(x86::ecx, 4);
        } else if (op.increment == isa::kDauIncrementDecrement) {
            a_.add(x86::ecx, (0u - 4u) & kAddress24);
        } else {
            Load(x86::edx, kDauIncrementRegister[op.increment]);
            a_.add(x86::ecx, x86::edx);
        }
        a_.and_(x86::ecx, kAddress24);
        Store(op.pointer, x86::ecx);
    }

    // to = the word at *rP, then rP stepped; a read across the top of
    // memory takes a helper.
    void ReadOperand(const OperandCode& op, const x86::Gp& to) {
        x86::Assembler& a = a_;
        const asmjit::Label slow = a.newLabel();
        const asmjit::Label back = a.newLabel();
        Load(x86::esi, op.pointer);
        a.cmp(x86::esi, kLastWord);
        a.ja(slow);
        a.mov(to, x86::dword_ptr(kMemory, x86::rsi));
        a.bind(back);
        PostModify(op);
        deferred_.push_back([this, to, slow, back] {
            x86::Assembler& a = a_;
            a.bind(slow);
            Flush();
            a.push(x86::r8);
            a.push(x86::r9);
            a.mov(x86::rdi, reinterpret_cast<uint64_t>(at_.processor));
            a.mov(x86::rax, reinterpret_cast<uint64_t>(&ReadWordWrapping));
            a.call(x86::rax);
            a.pop(x86::r9);
            a.pop(x86::r8);
            a.mov(to, x86::eax);
            Reload();
            a.jmp(back);
        });
    }

    // aN = xmm2 with DauUnit::SetAccumulator's rules: in the word's range
    // kept as it is (flags: dn its sign, the rest clear), else a helper.
    void SetAccumulator(uint32_t n, bool flags) {
        x86::Assembler& a = a_;
        const asmjit::Label slow = a.newLabel();
        const asmjit::Label done = a.newLabel();
        if (range_in_xmm_) {
            // |value| below the smallest word or not a number (unordered:
            // carry set), or above the largest.
            a.movapd(x86::xmm3, x86::xmm2);
            a.andpd(x86::xmm3, x86::xmm12);
            a.ucomisd(x86::xmm3, x86::xmm13);
            a.jb(slow);
            a.ucomisd(x86::xmm14, x86::xmm3);
            a.jb(slow);
        } else {
            a.movq(x86::rax, x86::xmm2);
            a.add(x86::rax, x86::rax);
            a.mov(x86::rcx, uint64_t{0} - (BitsOf(0x1p-127) << 1));
            a.add(x86::rax, x86::rcx);
            a.mov(x86::rcx, (BitsOf(0x1.fffffep127) << 1) - (BitsOf(0x1p-127) << 1));
            a.cmp(x86::rax, x86::rcx);
            a.ja(slow);
        }
        if (AccCached(n)) {
            a.movapd(AccXmm(n), x86::xmm2);
        } else {
            a.movsd(AccMem(n), x86::xmm2);
        }
        if (!defer_views_) {
            a.and_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)),
                   static_cast<int32_t>(static_cast<uint8_t>(~(1u << n))));
        }
        if (flags) {
            // dn, dz, dv and du are four bytes in a row.
            static_assert(offsetof(DspState, du) == offsetof(DspState, dn) + 3);
            a.movq(x86::rax, x86::xmm2);
            a.shr(x86::rax, 63);
            a.mov(x86::dword_ptr(kState, offsetof(DspState, dn)), x86::eax);
        }
        a.bind(done);
        deferred_.push_back([this, n, flags, slow, done] {
            x86::Assembler& a = a_;
            a.bind(slow);
            Flush();
            a.push(x86::r8);  // Y's word, or a converted one, for a store after
            a.push(x86::r9);
            a.mov(x86::rdi, kState);
            a.mov(x86::esi, n);
            a.movapd(x86::xmm0, x86::xmm2);
            a.mov(x86::edx, flags ? 1 : 0);
            a.mov(x86::rax, reinterpret_cast<uint64_t>(&SetAccumulatorOutOfRange));
            a.call(x86::rax);
            a.pop(x86::r9);
            a.pop(x86::r8);
            Reload();
            a.jmp(done);
        });
    }

    // eax = aN rounded to the nearest word, DoubleToDspWord step for step
    // on the double's bits (infinities and NaNs, never in an accumulator,
    // take the helper).
    void RoundAccumulator(uint32_t n) {
        x86::Assembler& a = a_;
        const asmjit::Label slow = a.newLabel();
        const asmjit::Label zero = a.newLabel();
        const asmjit::Label negative = a.newLabel();
        const asmjit::Label pack = a.newLabel();
        const asmjit::Label over = a.newLabel();
        const asmjit::Label rounded = a.newLabel();
        if (AccCached(n)) {
            a.movq(x86::rax, AccXmm(n));
        } else {
            a.mov(x86::rax, AccMem(n));
        }
        a.mov(x86::rcx, x86::rax);
        a.shr(x86::rcx, 52);
        a.and_(x86::ecx, 0x7FF);  // the biased exponent
        a.cmp(x86::ecx, 0x7FF);
        a.je(slow);
        a.test(x86::ecx, x86::ecx);
        a.jz(zero);  // zero and the host's subnormals
        a.mov(x86::rdx, (uint64_t{1} << 52) - 1);
        a.and_(x86::rdx, x86::rax);  // the 52-bit fraction
        a.sub(x86::ecx, 1023 - 128);
        a.xor_(x86::r9d, x86::r9d);  // the sign
        a.test(x86::rax, x86::rax);
        a.js(negative);
        a.add(x86::rdx, 1 << 28);
        a.shr(x86::rdx, 29);
        a.cmp(x86::rdx, 1 << 23);
        a.jne(pack);
        a.xor_(x86::edx, x86::edx);
        a.inc(x86::ecx);
        a.jmp(pack);
        a.bind(negative);
        a.mov(x86::r9d, 0x80000000u);
        a.mov(x86::r8, (uint64_t{1} << 52) + (uint64_t{1} << 28));
        a.sub(x86::r8, x86::rdx);
        a.shr(x86::r8, 29);
        a.mov(x86::rdx, x86::r8);
        a.cmp(x86::rdx, 1 << 23);
        a.jne(pack);
        a.xor_(x86::edx, x86::edx);
        a.dec(x86::ecx);
        a.bind(pack);  // PackDspWord
        a.cmp(x86::ecx, 255);
        a.jg(over);
        a.cmp(x86::ecx, 1);
        a.jl(zero);
        a.mov(x86::eax, x86::edx);
        a.shl(x86::eax, 8);
        a.or_(x86::eax, x86::ecx);
        a.or_(x86::eax, x86::r9d);
        a.jmp(rounded);
        a.bind(over);
        a.mov(x86::eax, kDspMaxPositive);
        a.mov(x86::r8d, kDspMaxNegative);
        a.test(x86::r9d, x86::r9d);
        a.cmovnz(x86::eax, x86::r8d);
        a.jmp(rounded);
        a.bind(zero);
        a.xor_(x86::eax, x86::eax);
        a.bind(rounded);
        deferred_.push_back([this, slow, rounded] {
            x86::Assembler& a = a_;
            a.bind(slow);
            Flush();
            a.movq(x86::xmm0, x86::rax);
            a.mov(x86::rax, reinterpret_cast<uint64_t>(&RoundedWord));
            a.call(x86::rax);
            Reload();
            a.jmp(rounded);
        });
    }

    // rP stepped with the reverse carry, by the pure helper.
    void PostModifyReverse(const OperandCode& op) {
        if (op.increment == isa::kDauIncrementNone) return;
        x86::Assembler& a = a_;
        Flush();
        a.push(x86::r8);
        a.push(x86::r9);
        a.mov(x86::edi, RegMem(op.pointer));
        if (op.increment == isa::kDauIncrementStep) {
            a.mov(x86::esi, 4);
        } else if (op.increment == isa::kDauIncrementDecrement) {
            a.mov(x86::esi, (0u - 4u) & kAddress24);
        } else {
            a.mov(x86::esi, RegMem(kDauIncrementRegister[op.increment]));
        }
        a.mov(x86::rax, reinterpret_cast<uint64_t>(&ReverseAdd24));
        a.call(x86::rax);
        a.mov(RegMem(op.pointer), x86::eax);
        a.pop(x86::r9);
        a.pop(x86::r8);
        Reload();
    }
    void PostModify(const OperandCode& op, bool reverse) {
        if (reverse) return PostModifyReverse(op);
        PostModify(op);
    }

    // *rP = eax, then rP stepped: NoteStore and write32 inline; a store
    // across the top of memory (always taken as a hit) takes a helper.
    void StoreOperand(const OperandCode& op, bool reverse = false) {
        x86::Assembler& a = a_;
        const asmjit::Label slow = a.newLabel();
        const asmjit::Label hit = a.newLabel();
        Load(x86::esi, op.pointer);
        a.cmp(x86::esi, kLastWord);
        a.ja(slow);
        a.mov(x86::dword_ptr(kMemory, x86::rsi), x86::eax);
        a.mov(x86::rcx, reinterpret_cast<uint64_t>(at_.versions));
        // A page's count need only change: the second page's is counted
        // when the word reaches into it.
        const asmjit::Label second_page = a.newLabel();
        const asmjit::Label counted = a.newLabel();
        a.mov(x86::edx, x86::esi);
        a.shr(x86::edx, DspProcessor::kPageShift);
        a.inc(x86::qword_ptr(x86::rcx, x86::rdx, 3));
        a.lea(x86::edi, x86::dword_ptr(x86::rsi, 3));
        a.shr(x86::edi, DspProcessor::kPageShift);
        a.cmp(x86::edi, x86::edx);
        a.jne(second_page);
        a.bind(counted);
        // Into the body's own code (the watch NoteStore keeps is always
        // the running body's, constants here): left after this word.
        a.lea(x86::ecx, x86::dword_ptr(x86::rsi, -static_cast<int32_t>(watch_low_)));
        a.cmp(x86::ecx, watch_bytes_);
        a.jb(hit);
        PostModify(op, reverse);
        const size_t index = index_;
        deferred_.push_back([this, second_page, counted] {
            a_.bind(second_page);
            a_.inc(x86::qword_ptr(x86::rcx, x86::rdi, 3));
            a_.jmp(counted);
        });
        deferred_.push_back([this, op, reverse, slow, hit, index] {
            x86::Assembler& a = a_;
            a.bind(slow);
            Flush();
            a.mov(x86::rdi, reinterpret_cast<uint64_t>(at_.core));
            a.mov(x86::edx, x86::eax);
            a.mov(x86::rax, reinterpret_cast<uint64_t>(&DspJit::StoreWordWrapping));
            a.call(x86::rax);
            // Its NoteStore counted it, and so will the code where it is left.
            a.mov(x86::rcx, reinterpret_cast<uint64_t>(at_.effects));
            a.dec(x86::qword_ptr(x86::rcx));
            Reload();  // a store that wraps is a hit
            a.bind(hit);
            a.mov(x86::rdx, reinterpret_cast<uint64_t>(at_.watch_hit));
            a.mov(x86::byte_ptr(x86::rdx), 1);
            PostModify(op, reverse);
            Leave(index);
        });
        left_itself_ = true;
        stores_upto_[index_] += 1;
    }

  public:
    // After the word at `index` of the body, which may store: the body is
    // left when it wrote into its own code (the next fetch must see the new
    // word), returning the passes done whole and index + 1 words.
    void LeaveOnStoreIntoCode(size_t index, const x86::Mem& asked, const x86::Mem& left,
                              const asmjit::Label& out) {
        exit_asked_ = asked;
        exit_left_ = left;
        exit_out_ = out;
        if (left_itself_) return;  // an inline store leaves by itself
        const asmjit::Label hit = a_.newLabel();
        a_.mov(x86::rax, reinterpret_cast<uint64_t>(watch_hit_));
        a_.cmp(x86::byte_ptr(x86::rax), 0);
        a_.jne(hit);
        deferred_.push_back([this, index, hit] {
            a_.bind(hit);
            Leave(index);
        });
    }
    // After a plain word (called): the body is left when it raised an
    // event or stored into the running code, as the blocks engine does.
    void LeaveOnEvent(size_t index) {
        const asmjit::Label hit = a_.newLabel();
        a_.mov(x86::rax, reinterpret_cast<uint64_t>(at_.events));
        a_.cmp(x86::byte_ptr(x86::rax), 0);
        a_.jne(hit);
        a_.mov(x86::rax, reinterpret_cast<uint64_t>(watch_hit_));
        a_.cmp(x86::byte_ptr(x86::rax), 0);
        a_.jne(hit);
        deferred_.push_back([this, index, hit] {
            a_.bind(hit);
            Leave(index);
        });
    }
    // At the end of whole passes (rax): NoteStore's count of the inline
    // stores.
    void FinishCounts() {
        if (stores_upto_.empty() || stores_upto_.back() == 0) return;
        a_.imul(x86::rcx, x86::rax, stores_upto_.back());
        a_.mov(x86::rdx, reinterpret_cast<uint64_t>(at_.effects));
        a_.add(x86::qword_ptr(x86::rdx), x86::rcx);
    }
    // At the end of whole passes: the word views of everything written.
    void FinishViews() {
        if (!defer_views_ || views_upto_.empty() || views_upto_.back() == 0) return;
        a_.and_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)),
                static_cast<int32_t>(static_cast<uint8_t>(~views_upto_.back())));
    }
    // Where the body is left after the word at `index` (before the first
    // word: set by SetExit).
    void SetExit(const x86::Mem& asked, const x86::Mem& left, const asmjit::Label& out) {
        exit_asked_ = asked;
        exit_left_ = left;
        exit_out_ = out;
    }
    void SetIndex(size_t index) {
        index_ = index;
        left_itself_ = false;
        stores_upto_.resize(index + 1, 0);
        stores_upto_[index] = index > 0 ? stores_upto_[index - 1] : 0;
    }

  private:
    // Returns the passes done whole and index + 1 words.
    void Leave(size_t index) {
        Flush();
        // Passes done whole: asked - left - (passes of the stretch not
        // yet begun, counting this one).
        a_.mov(x86::rax, exit_asked_);
        a_.sub(x86::rax, exit_left_);
        a_.sub(x86::rax, kPasses);
        if (defer_views_) {
            a_.mov(x86::ecx, static_cast<uint8_t>(~views_upto_[index]));
            a_.mov(x86::edx, static_cast<uint8_t>(~views_upto_.back()));
            a_.test(x86::rax, x86::rax);
            a_.cmovnz(x86::ecx, x86::edx);
            a_.and_(x86::byte_ptr(kState, offsetof(DspState, acc_word_valid)), x86::cl);
        }
        if (!stores_upto_.empty() && stores_upto_.back() != 0) {
            // NoteStore's count of the inline stores: per whole pass, and
            // those of this pass so far.
            a_.imul(x86::rcx, x86::rax, stores_upto_.back());
            a_.add(x86::rcx, stores_upto_[index]);
            a_.mov(x86::rdx, reinterpret_cast<uint64_t>(at_.effects));
            a_.add(x86::qword_ptr(x86::rdx), x86::rcx);
        }
        a_.shl(x86::rax, DspJit::kPartialBits);
        a_.or_(x86::rax, static_cast<uint32_t>(index + 1));
        a_.jmp(exit_out_);
    }

  public:
    // The rare paths, emitted after the function's return.
    void EmitDeferred() {
        for (auto& emit : deferred_) emit();
    }

  private:
    x86::Assembler& a_;
    DspCore& core_;
    CoreAddresses at_;
    const bool* watch_hit_;  // set by a store into the running block
    x86::Gp reg_[32];        // the host register holding a DSP register, or none
    uint32_t cached_codes_[std::size(kCacheRegisters)] = {};
    uint32_t cached_count_ = 0;
    uint8_t cached_acc_ = 0;        // bit n: an is in xmm8 + n
    uint8_t written_acc_ = 0;       // bit n: the body writes an (its word view goes stale)
    bool cleared_at_entry_ = true;  // no store: every pass runs whole
    // Word views cleared where the code is left, not at every write (no
    // call and nothing that sets a view in between): views_upto_[i] has the
    // accumulators words 0 to i write.
    bool defer_views_ = false;
    bool range_in_xmm_ = false;  // SetAccumulator's bounds kept in xmm12 to xmm14
    std::vector<uint8_t> views_upto_;
    // NoteStore's count is kept by the code where it is left: stores_upto_[i]
    // has the inline stores words 0 to i make.
    std::vector<uint32_t> stores_upto_;
    // The running body's code as NoteStore's watch holds it.
    uint32_t watch_low_ = 0;
    uint32_t watch_bytes_ = 0;
    size_t index_ = 0;          // the word being emitted
    bool left_itself_ = false;  // it leaves the body itself after a store into it
    x86::Mem exit_asked_, exit_left_;
    asmjit::Label exit_out_;
    std::vector<std::function<void()>> deferred_;
};

}  // namespace

struct DspJit::Runtime {
    explicit Runtime(const asmjit::JitAllocator::CreateParams& params) : jit(&params) {}
    asmjit::JitRuntime jit;
};

namespace {

asmjit::JitAllocator::CreateParams DualMapped() {
    asmjit::JitAllocator::CreateParams params;
    params.options = asmjit::JitAllocatorOptions::kUseDualMapping;
    return params;
}

// Compiles and runs a function returning a constant: proof that code can be
// written through one mapping and run through the other here.
bool TryRuntime(std::string* reason) {
    const asmjit::JitAllocator::CreateParams params = DualMapped();
    asmjit::JitRuntime runtime(&params);
    asmjit::CodeHolder code;
    if (code.init(runtime.environment()) != asmjit::kErrorOk) {
        *reason = "the code generator does not support this machine";
        return false;
    }
    x86::Assembler a(&code);
    a.mov(x86::eax, 0x2A5A);
    a.ret();
    int (*fn)() = nullptr;
    const asmjit::Error error = runtime.add(&fn, &code);
    if (error != asmjit::kErrorOk || fn == nullptr) {
        *reason = "no executable memory (code generator error " + std::to_string(error) + ")";
        return false;
    }
    const bool ran = fn() == 0x2A5A;
    runtime.release(fn);
    if (!ran) *reason = "generated code did not run as written";
    return ran;
}

}  // namespace

bool DspJit::Probe(std::string* reason) {
    static std::once_flag once;
    static bool available = false;
    static std::string why;
    std::call_once(once, [] { available = TryRuntime(&why); });
    if (!available && reason) *reason = why;
    return available;
}

std::unique_ptr<DspJit> DspJit::Make(DspCore& core) {
    if (!Probe(nullptr)) return nullptr;
    return std::unique_ptr<DspJit>(new DspJit(core, std::make_unique<Runtime>(DualMapped())));
}

DspJit::LoopCode DspJit::Compile(const Block& b, bool straight) {
    // A straight block: the words before its transfer, with the handlers
    // that store every flag a later word or an exit may read.
    const size_t words = straight ? StraightWords(b) : b.ops.size();
    const FastHandler* handlers = straight ? b.straight.data() : b.looping.data();
    const auto begin = std::chrono::steady_clock::now();
    asmjit::CodeHolder code;
    if (code.init(runtime_->jit.environment()) != asmjit::kErrorOk) return nullptr;
    x86::Assembler a(&code);
    // Six pushes and 40 bytes after the return address: the stack is
    // 16-byte aligned at every call. The 40 bytes: passes not yet begun, the
    // host's counter, passes between looks at it, passes asked.
    const x86::Mem left = x86::qword_ptr(x86::rsp, 0);
    const x86::Mem host = x86::qword_ptr(x86::rsp, 8);
    const x86::Mem poll_passes = x86::qword_ptr(x86::rsp, 16);
    const x86::Mem asked = x86::qword_ptr(x86::rsp, 24);
    a.push(x86::rbx);
    a.push(kPasses);
    a.push(x86::r13);
    a.push(kState);
    a.push(kMemory);
    a.push(x86::rbp);
    a.sub(x86::rsp, 40);
    a.mov(left, x86::rdi);
    a.mov(asked, x86::rdi);
    a.mov(host, x86::rsi);
    a.mov(poll_passes, x86::rdx);
    a.mov(kState, reinterpret_cast<uint64_t>(&core_.state_));
    a.mov(kMemory, reinterpret_cast<uint64_t>(core_.processor_.memory()));
    const asmjit::Label stretch = a.newLabel();
    const asmjit::Label top = a.newLabel();
    const asmjit::Label leave = a.newLabel();
    const asmjit::Label out = a.newLabel();
    a.xor_(x86::eax, x86::eax);
    a.test(x86::rdi, x86::rdi);
    a.jz(out);
    CoreAddresses at;
    at.core = &core_;
    at.processor = &core_.processor_;
    at.watch_hit = &core_.watch_hit_;
    at.effects = &core_.effects_;
    at.versions = core_.processor_.page_versions();
    at.events = &core_.events_;
    Emitter emit(a, b, words, handlers, core_, at);
    emit.SetExit(asked, left, out);
    emit.Enter();
    // Stretches of poll_passes passes (or what is left), the host looked at
    // after each: kPasses counts the passes of the stretch.
    a.bind(stretch);
    a.mov(kPasses, left);
    a.mov(x86::rax, poll_passes);
    a.cmp(kPasses, x86::rax);
    a.cmova(kPasses, x86::rax);
    a.sub(left, kPasses);
    a.bind(top);
    for (size_t i = 0; i < words; ++i) {
        emit.SetIndex(i);
        const bool inline_word = emit.Word(b.ops[i], handlers[i]);
        if (b.ops[i].kind != FastEntry::kPure && !inline_word) {
            emit.LeaveOnEvent(i);  // a plain word may raise one, or store
        } else if (b.ops[i].stores || b.ops[i].kind != FastEntry::kPure) {
            emit.LeaveOnStoreIntoCode(i, asked, left, out);
        }
    }
    a.dec(kPasses);
    a.jnz(top);
    a.cmp(left, 0);
    a.je(leave);
    a.mov(x86::rax, host);
    a.test(x86::rax, x86::rax);
    a.jz(stretch);
    a.cmp(x86::dword_ptr(x86::rax), 0);
    a.jle(stretch);
    a.bind(leave);
    emit.FinishViews();
    emit.Flush();
    a.mov(x86::rax, asked);
    a.sub(x86::rax, left);
    emit.FinishCounts();
    a.shl(x86::rax, kPartialBits);
    a.bind(out);
    a.add(x86::rsp, 40);
    a.pop(x86::rbp);
    a.pop(kMemory);
    a.pop(kState);
    a.pop(x86::r13);
    a.pop(kPasses);
    a.pop(x86::rbx);
    a.ret();
    emit.EmitDeferred();
    LoopCode fn = nullptr;
    if (runtime_->jit.add(&fn, &code) != asmjit::kErrorOk) return nullptr;
    stats_.compiled += 1;
    stats_.straight += straight ? 1 : 0;
    stats_.words += words;
    stats_.bytes += code.codeSize();
    stats_.seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return fn;
}

void DspJit::StoreWordWrapping(DspCore* core, uint32_t address, uint32_t word) {
    core->NoteStore(address);
    core->processor_.write32(address, word);
}

void DspJit::Forget(Block& b) {
    if (b.compiled != nullptr) runtime_->jit.release(b.compiled);
    if (b.straight_code != nullptr) runtime_->jit.release(b.straight_code);
    b.compiled = nullptr;
    b.host_words = 0;
    b.uncompilable = false;
    b.straight_code = nullptr;
    b.straight_host_words = 0;
    b.straight_uncompilable = false;
}

#else  // no code generator in this build

struct DspJit::Runtime {};

bool DspJit::Probe(std::string* reason) {
    if (reason) *reason = "this build has no code generator";
    return false;
}

std::unique_ptr<DspJit> DspJit::Make(DspCore&) {
    return nullptr;
}

DspJit::LoopCode DspJit::Compile(const Block&, bool) {
    return nullptr;
}

void DspJit::Forget(Block& b) {
    b.compiled = nullptr;
    b.host_words = 0;
    b.uncompilable = false;
    b.straight_code = nullptr;
    b.straight_host_words = 0;
    b.straight_uncompilable = false;
}

#endif

DspJit::DspJit(DspCore& core, std::unique_ptr<Runtime> runtime)
    : core_(core), runtime_(std::move(runtime)) {}

DspJit::~DspJit() = default;

DspJit::LoopCode DspJit::Body(Block& b, uint64_t words) {
    if (b.compiled != nullptr || b.uncompilable) return b.compiled;
    b.host_words += words;
    if (b.host_words < core_.jit_threshold_) return nullptr;
    b.compiled = Compile(b, false);
    b.uncompilable = b.compiled == nullptr;
    return b.compiled;
}

size_t DspJit::StraightWords(const Block& b) {
    return b.ends_in_transfer ? b.ops.size() - 2 : b.ops.size();
}

DspJit::LoopCode DspJit::Straight(Block& b) {
    if (b.straight_code != nullptr || b.straight_uncompilable) return b.straight_code;
    const size_t words = StraightWords(b);
    b.straight_host_words += words;
    if (b.straight_host_words < core_.jit_threshold_) return nullptr;
    // Not worth a call when nothing before the transfer is done inline.
    b.straight_code = words >= kStraightMinimum ? Compile(b, true) : nullptr;
    b.straight_uncompilable = b.straight_code == nullptr;
    return b.straight_code;
}

bool JitAvailable(std::string* reason) {
    return DspJit::Probe(reason);
}

}  // namespace talvor::board
