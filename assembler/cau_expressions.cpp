/*
 * Turns statements that start with a CAU register rD into encoded words in the output buffer.
 * ParseCauExpression reads rD and dispatches on the next token: ++ or --, compare and test, the
 * compound assignments, the scaling and shift assignments, or "=". The "=" case goes through
 * ParseAssignment, which picks among I/O register loads, memory loads, negation, pc-relative
 * addresses, forms with a source register and forms with a value. The keyword tables map operator
 * text to CAU operation codes, which MatchKeyword returns. Values are narrowed through FitValue to
 * 16 bits, or 24 bits for a plain load. Scaling and shifting by N expand into repeated single-step
 * words.
 */
#include "assembler/cau_expressions.h"

#include <array>
#include <bit>

#include "assembler/encoders/control_words.h"
#include "assembler/encoders/value_check.h"
#include "assembler/expressions.h"
#include "assembler/operands.h"
#include "assembler/statement_support.h"

namespace talvor::assembler {
namespace {

using isa::CauOperation;

// In a statement starting with rD, "-" compares and "&" tests; neither takes an "=".
constexpr std::array<Keyword, 2> kCompareTest = {{{"-", isa::kCauCompare}, {"&", isa::kCauTest}}};

constexpr std::array<Keyword, 7> kCompoundAssignments = {{
    {"+=", isa::kCauAdd},
    {"-=", isa::kCauSubtract},
    {"&=", isa::kCauAnd},
    {"|=", isa::kCauOr},
    {"^=", isa::kCauXor},
    {"#=", isa::kCauHash},
    {"&~=", isa::kCauAndNot},
}};

// The same operators as the compound assignments, without the "="; used after "rD = rS".
constexpr std::array<Keyword, 7> kBinaryOperators = {{
    {"+", isa::kCauAdd},
    {"-", isa::kCauSubtract},
    {"&", isa::kCauAnd},
    {"|", isa::kCauOr},
    {"^", isa::kCauXor},
    {"#", isa::kCauHash},
    {"&~", isa::kCauAndNot},
}};

// There is no "<<" entry; a plain left shift has no single-step operation in this table.
constexpr std::array<Keyword, 3> kShifts = {{
    {">>", isa::kCauShiftRight},
    {">>>", isa::kCauShiftRight3},
    {"<<<", isa::kCauShiftLeft3},
}};
constexpr std::array<Keyword, 3> kShiftAssignments = {{
    {">>=", isa::kCauShiftRight},
    {">>>=", isa::kCauShiftRight3},
    {"<<<=", isa::kCauShiftLeft3},
}};

constexpr std::array<Keyword, 2> kScalings = {{{"*", isa::kCauTimesTwo}, {"/", isa::kCauHalve}}};
constexpr std::array<Keyword, 2> kScalingAssignments = {
    {{"*=", isa::kCauTimesTwo}, {"/=", isa::kCauHalve}}};

// 0x800000 is 2 to the power 23, so the largest scaling emits 23 words, the same as the largest
// shift (kLargestShift, 0x17 = 23).
constexpr uint32_t kLargestScale = 0x800000;
constexpr uint32_t kLargestShift = 0x17;

void Emit(Context& ctx, uint32_t word) {
    ctx.output.EmitWord(word);
}

// `count` register-form words of a one-operand operation: the first reads
// rS, the others go on with rD.
void EmitRepeated(Context& ctx, uint32_t operation, uint32_t rd, uint32_t rs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        Emit(ctx, encode::CauRegister(operation, rd, i == 0 ? rs : rd));
    }
}

// "* N" or "/ N": one doubling or halving per power of two. The count
// decides how many words follow, so it must be known in pass 1: a name
// defined later counts 0 there and is refused like any bad count.
void EmitScaling(Context& ctx, uint32_t operation, uint32_t rd, uint32_t rs, const ExprValue& n) {
    // has_single_bit accepts only powers of two, and countr_zero gives the exponent. For example,
    // N = 0x10 gives 4 words and N = 6 is refused.
    if (n.value < 2 || n.value > kLargestScale || !std::has_single_bit(n.value)) {
        ctx.scanner.Error("N must be a power of 2, (0x2,0x4,...)");
    }
    EmitRepeated(ctx, operation, rd, rs, static_cast<uint32_t>(std::countr_zero(n.value)));
}

// A shift by N: N single-bit shifts (N known in pass 1, as for scaling).
void EmitShift(Context& ctx, uint32_t operation, uint32_t rd, uint32_t rs, const ExprValue& n) {
    // Each word shifts by one bit, so N = 5 gives five words.
    if (n.value < 1 || n.value > kLargestShift) {
        ctx.scanner.Error("N must be 0x1 <= N <= 0x17 (23 bits)");
    }
    EmitRepeated(ctx, operation, rd, rs, n.value);
}

// Most immediates in this file pass through here to be checked against the 16-bit limit.
uint32_t Fit16(Context& ctx, uint32_t value) {
    return FitValue(ctx, value, encode::kLimit16);
}

// "rD = *..." after the "*": through a memory reference or a direct address.
void ParseLoadFromMemory(Context& ctx, uint32_t rd) {
    Scanner& scanner = ctx.scanner;
    if (const std::optional<MemoryReference> ref = ParseMemoryReference(ctx)) {
        // The size suffix comes after the reference; without a suffix the default size code is
        // used.
        const uint32_t size = SizeCode(ParseSizeSuffix(ctx), isa::kSizeDefault);
        Emit(ctx, encode::LoadStoreMemory(false, size, rd, CauMemoryOperand(*ref)));
    } else if (const std::optional<ExprValue> address = ParseValue(ctx)) {
        // A direct address has to fit the 16-bit field of the LoadStoreDirect word.
        const uint32_t fitted = Fit16(ctx, address->value);
        const uint32_t size = SizeCode(ParseSizeSuffix(ctx), isa::kSizeDefault);
        Emit(ctx, encode::LoadStoreDirect(false, size, rd, fitted));
    } else {
        scanner.SyntaxError("rD = {*rP++rIr,*(N)}[.size]");
    }
    ctx.AutoNop();
}

// "rD = rS ..." after rS.
void ParseFromRegister(Context& ctx, int destination, int source) {
    Scanner& scanner = ctx.scanner;
    const uint32_t rd = RegisterCode(destination);
    const uint32_t rs = RegisterCode(source);
    if (const std::optional<int> op = scanner.MatchKeyword(kBinaryOperators)) {
        const uint32_t operation = static_cast<uint32_t>(*op);
        if (const std::optional<int> rt = ParseCauRegister(ctx)) {
            // When rS is rD, no first source is given, which produces the two-operand form rD = rD
            // op rT; otherwise rS is the first source.
            const std::optional<uint32_t> source1 =
                source == destination ? std::nullopt : std::optional<uint32_t>(rs);
            Emit(ctx, encode::CauRegister(operation, rd, RegisterCode(*rt), source1));
        } else if (const std::optional<ExprValue> n = ParseValue(ctx)) {
            // Adding a value accepts any source register through AddImmediate.
            if (operation == isa::kCauAdd) {
                Emit(ctx, encode::AddImmediate(rd, rs, Fit16(ctx, n->value)));
            } else if (operation == isa::kCauSubtract && source != destination) {
                // A subtraction from another register becomes an addition of the wrapped negation.
                // For example, "r1 = r2 - 4" adds 0u - 4 = 0xFFFFFFFC, and Fit16 then decides
                // whether that value is accepted.
                Emit(ctx, encode::AddImmediate(rd, rs, Fit16(ctx, 0u - n->value)));
            } else if (source == destination) {
                // Every other operation with a value, including subtraction into the same
                // register, exists only in the form with one register and a value.
                Emit(ctx, encode::CauImmediate(operation, rd, Fit16(ctx, n->value)));
            } else {
                scanner.SyntaxError("rD = rD op (N), dyadic only");
            }
        } else {
            scanner.SyntaxError("rD = rS {+,-,&,|,^,#,&=} {rT,(N)}");
        }
    } else if (const std::optional<int> scale = scanner.MatchKeyword(kScalings)) {
        const std::optional<ExprValue> n = ParseExpression(ctx);
        if (!n) scanner.SyntaxError("rD = rS {*,/} N, N = 0x2,0x4, ...");
        EmitScaling(ctx, static_cast<uint32_t>(*scale), rd, rs, *n);
    } else if (const std::optional<int> shift = scanner.MatchKeyword(kShifts)) {
        const std::optional<ExprValue> n = ParseExpression(ctx);
        if (!n) scanner.SyntaxError("rD = rS {>>,>>>,<<<} N, N <= 0x17");
        EmitShift(ctx, static_cast<uint32_t>(*shift), rd, rs, *n);
    } else {
        // The move: rS1 given, rS2 marks the move.
        Emit(ctx, encode::CauRegister(isa::kCauAdd, rd, isa::cau::kSource2Move, rs));
    }
}

// "rD = (N) ..." after the value.
void ParseFromValue(Context& ctx, int destination, uint32_t value) {
    Scanner& scanner = ctx.scanner;
    const uint32_t rd = RegisterCode(destination);
    // "(N)+rH" is an addition of N to the base register rH, written with the value first.
    if (scanner.MatchText("+")) {
        const std::optional<int> base = ParseCauRegister(ctx);
        if (!base) scanner.SyntaxError("rD = (N)+rH");
        Emit(ctx, encode::AddImmediate(rd, RegisterCode(*base), Fit16(ctx, value)));
    } else if (scanner.MatchText("-")) {
        // Only "(N)-rD" with rD on both sides is accepted; it is encoded as a reverse subtraction,
        // rD = N - rD.
        const std::optional<int> rs = ParseCauRegister(ctx);
        if (!rs || *rs != destination) scanner.SyntaxError("dyadic rD = (N)-rD");
        Emit(ctx, encode::CauImmediate(isa::kCauReverseSubtract, rd, Fit16(ctx, value)));
    } else {
        // A value on its own is a load with the wider 24-bit limit instead of 16.
        Emit(ctx, encode::Load24(rd, FitValue(ctx, value, encode::kLimit24)));
    }
}

// "rD = ..." after the "=".
void ParseAssignment(Context& ctx, int destination) {
    Scanner& scanner = ctx.scanner;
    const uint32_t rd = RegisterCode(destination);
    // The name is only peeked at first, so an I/O register that cannot be read falls through to
    // the other forms without being consumed. A readable one takes its own default size unless a
    // suffix overrides it.
    if (const isa::IoRegisterInfo* io = PeekIoRegister(ctx); io != nullptr && io->source) {
        scanner.Consume();
        const uint32_t size = SizeCode(ParseSizeSuffix(ctx), io->default_size);
        Emit(ctx, encode::LoadStoreIoRegister(false, size, rd, io->code));
        ctx.AutoNop();
        return;
    }
    if (scanner.MatchText("*")) return ParseLoadFromMemory(ctx, rd);
    if (scanner.MatchText("-")) {
        const std::optional<int> rs = ParseCauRegister(ctx);
        if (!rs) scanner.SyntaxError("rD = -rS");
        Emit(ctx, encode::CauRegister(isa::kCauNegate, rd, RegisterCode(*rs)));
        return;
    }
    // Only here may pc appear as a source. "rD = pc" adds offset 0, and "rD = pc+N" adds N fitted
    // to 16 bits.
    if (const std::optional<int> rs = ParseCauRegister(ctx, /*allow_pc=*/true)) {
        if (*rs != kPcRegister) return ParseFromRegister(ctx, destination, *rs);
        uint32_t offset = 0;
        if (scanner.MatchText("+")) {
            const std::optional<ExprValue> n = ParseExpression(ctx);
            if (!n) scanner.SyntaxError("rD = pc+N");
            offset = Fit16(ctx, n->value);
        }
        Emit(ctx, encode::AddImmediate(rd, isa::kPcCode, offset));
        return;
    }
    // A leading value leads to "(N)", "(N)+rH" or "(N)-rD".
    if (const std::optional<ExprValue> n = ParseValue(ctx)) {
        return ParseFromValue(ctx, destination, n->value);
    }
    scanner.SyntaxError("rD = ... cau type expression");
}

}  // namespace

bool ParseCauExpression(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    // Nothing is consumed when no register starts here, so callers can try other statement kinds.
    const std::optional<int> destination = ParseCauRegister(ctx);
    if (!destination) return false;
    const uint32_t rd = RegisterCode(*destination);
    // "rD++" and "rD--" mark their second source as a step rather than naming a register.
    if (scanner.MatchText("++")) {
        Emit(ctx, encode::CauRegister(isa::kCauAdd, rd, isa::cau::kSource2Step));
    } else if (scanner.MatchText("--")) {
        Emit(ctx, encode::CauRegister(isa::kCauSubtract, rd, isa::cau::kSource2Step));
    } else if (const std::optional<int> op = scanner.MatchKeyword(kCompareTest)) {
        const uint32_t operation = static_cast<uint32_t>(*op);
        if (const std::optional<int> rs = ParseCauRegister(ctx)) {
            Emit(ctx, encode::CauRegister(operation, rd, RegisterCode(*rs)));
        } else if (const std::optional<ExprValue> n = ParseValue(ctx)) {
            Emit(ctx, encode::CauImmediate(operation, rd, Fit16(ctx, n->value)));
        } else {
            scanner.SyntaxError("rD {-,&} {rS,(N)}");
        }
    } else if (const std::optional<int> op = scanner.MatchKeyword(kCompoundAssignments)) {
        const uint32_t operation = static_cast<uint32_t>(*op);
        if (const std::optional<int> rs = ParseCauRegister(ctx)) {
            Emit(ctx, encode::CauRegister(operation, rd, RegisterCode(*rs)));
        } else if (const std::optional<ExprValue> n = ParseExpression(ctx)) {
            const uint32_t value = Fit16(ctx, n->value);
            // "+=" with a value is encoded as AddImmediate with rD as both source and destination,
            // the same word as "rD = rD + N"; the other operations use the form with one register
            // and a value.
            Emit(ctx, operation == isa::kCauAdd ? encode::AddImmediate(rd, rd, value)
                                                : encode::CauImmediate(operation, rd, value));
        } else {
            scanner.SyntaxError("rD {+,-,&,|,^,#,&~}= {rS,N}");
        }
    } else if (const std::optional<int> scale = scanner.MatchKeyword(kScalingAssignments)) {
        const std::optional<ExprValue> n = ParseExpression(ctx);
        if (!n) scanner.SyntaxError("rD {*=,/=} N, N = 0x2,0x4, ...");
        // The scaling and shift assignments reuse the expansions above with rS equal to rD, so the
        // first word already reads rD.
        EmitScaling(ctx, static_cast<uint32_t>(*scale), rd, rd, *n);
    } else if (const std::optional<int> shift = scanner.MatchKeyword(kShiftAssignments)) {
        const std::optional<ExprValue> n = ParseExpression(ctx);
        if (!n) scanner.SyntaxError("rD {>>=,>>>=,<<<=} N, N <= 0x17");
        EmitShift(ctx, static_cast<uint32_t>(*shift), rd, rd, *n);
    } else if (scanner.MatchText("=")) {
        ParseAssignment(ctx, *destination);
    } else {
        scanner.SyntaxError("rD {=,op=,++,--,...} ... cau expression");
    }
    // True once a register was read, even if a syntax error was reported afterwards.
    return true;
}

}  // namespace talvor::assembler
