/*
 * Parses if, while, for, do and loop, plus the conditional iff, and emits their words. Branches go
 * out with an offset of 0 and are patched once the target location is known. A condition is either
 * a flag or relation keyword on its own, or a comparison of a register with a register or a value;
 * the compare word is followed by a branch on the complement of the condition, so the body is
 * skipped when the condition is false, and then by the branch's delay slot. Bodies are parsed by
 * ParseBodyItem. The in_do_loop flag on Context keeps other control statements and nested do loops
 * out of a do body.
 */
#include "assembler/control_statements.h"

#include <array>
#include <span>
#include <vector>

#include "assembler/cau_expressions.h"
#include "assembler/encoders/control_words.h"
#include "assembler/encoders/value_check.h"
#include "assembler/expressions.h"
#include "assembler/function_body.h"
#include "assembler/operands.h"
#include "assembler/statement_support.h"
#include "isa/names.h"

namespace talvor::assembler {
namespace {

// The codes that kControlKeywords gives back to MatchKeyword, used by the switch in
// ParseControlKeywordStatement.
enum ControlCode { kIf = 0, kWhile = 1, kFor = 2, kDo = 3, kLoop = 4 };

constexpr std::array<Keyword, 5> kControlKeywords = {{
    {"if", kIf},
    {"while", kWhile},
    {"for", kFor},
    {"do", kDo},
    {"loop", kLoop},
}};

// The chip's code of a condition name.
constexpr int Condition(std::string_view name) {
    // Evaluated at compile time for each table entry; the static_assert below requires every code
    // to be non-negative.
    return isa::FindCode(isa::kConditionNames, name);
}

// Condition keywords in table order, the relations standing for the flags
// they test; a condition's complement is its code with bit 0 inverted.
constexpr std::array<Keyword, 46> kConditions = {{
    {"pl", Condition("pl")},
    {"mi", Condition("mi")},
    {"ne", Condition("ne")},
    {"eq", Condition("eq")},
    {"vc", Condition("vc")},
    {"vs", Condition("vs")},
    {"cc", Condition("cc")},
    {"cs", Condition("cs")},
    {"ge", Condition("ge")},
    {"lt", Condition("lt")},
    {"gt", Condition("gt")},
    {"le", Condition("le")},
    {"hi", Condition("hi")},
    {"ls", Condition("ls")},
    {"!=", Condition("ne")},
    {"==", Condition("eq")},
    {">=", Condition("ge")},
    {">", Condition("gt")},
    {"<=", Condition("le")},
    {"<", Condition("lt")},
    {"auc", Condition("auc")},
    {"aus", Condition("aus")},
    {"age", Condition("age")},
    {"alt", Condition("alt")},
    {"ane", Condition("ane")},
    {"aeq", Condition("aeq")},
    {"avc", Condition("avc")},
    {"avs", Condition("avs")},
    {"agt", Condition("agt")},
    {"ale", Condition("ale")},
    {"ibe", Condition("ibe")},
    {"ibf", Condition("ibf")},
    {"obf", Condition("obf")},
    {"obe", Condition("obe")},
    {"pde", Condition("pde")},
    {"pdf", Condition("pdf")},
    {"pie", Condition("pie")},
    {"pif", Condition("pif")},
    {"syc", Condition("syc")},
    {"sys", Condition("sys")},
    {"fbc", Condition("fbc")},
    {"fbs", Condition("fbs")},
    {"ireq1_lo", Condition("ireq1_lo")},
    {"ireq1_hi", Condition("ireq1_hi")},
    {"ireq2_lo", Condition("ireq2_lo")},
    {"ireq2_hi", Condition("ireq2_hi")},
}};
static_assert([] {
    for (const Keyword& keyword : kConditions) {
        if (keyword.code < 0) return false;
    }
    return true;
}());
// The flags "pl".."ls" and the six relations: the conditions a CAU word can carry.
constexpr std::span<const Keyword> kCauConditions = std::span(kConditions).first(20);
// The relations alone, after a register in a comparison.
constexpr std::span<const Keyword> kRelations = std::span(kConditions).subspan(14, 6);

// The count field holds N - 1 and K the body length - 1.
constexpr uint32_t kDoLoopLargestCount = isa::do_loop::kCount.ValueMask() + 1;
// With a count mask of 0x7FF, the largest count is 0x800; with a K mask of 31, the longest body is
// 32 words. The static_assert pins both values.
constexpr uint32_t kDoLoopLongestBody = isa::do_loop::kK.ValueMask() + 1;
static_assert(kDoLoopLargestCount == 0x800 && kDoLoopLongestBody == 32);

uint32_t Complement(int code) {
    // Turns a condition into its opposite so the branch is taken when the test fails; code 2
    // becomes 3, and 3 becomes 2.
    return static_cast<uint32_t>(code) ^ 1u;
}

// ORs the pc-relative distance from the branch at `branch` to the next word
// into its N16.
void PatchBranchToHere(Context& ctx, const Position& branch) {
    // The branch was emitted with offset 0, so putting the distance into N16 with OR fills in the
    // field.
    const uint32_t distance = PcRelative(branch.location, ctx.output.location());
    ctx.output.Patch(branch.offset, isa::branch::kOffset.Put(distance));
}

// A goto with base pc to `target`, emitted now.
void EmitGotoTo(Context& ctx, uint32_t target) {
    // The pc-relative distance, masked to its low 24 bits so that a backward jump fits the field.
    const uint32_t offset = PcRelative(ctx.output.location(), target) & encode::kLimit24;
    ctx.output.EmitWord(encode::Goto24(isa::kPcCode, offset));
}

void ParseBody(Context& ctx, std::string_view expected) {
    if (!ParseBodyItem(ctx)) ctx.scanner.SyntaxError(expected);
}

// A condition: its test and the branch taken when it is false (returned for
// patching), then the word of the branch's delay slot.
Position ParseCondition(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (const std::optional<int> flag = scanner.MatchKeyword(kConditions)) {
        const Position branch = Here(ctx);
        // A flag alone needs no compare word: just the branch, then the automatic nop in its delay
        // slot.
        ctx.output.EmitWord(encode::Branch16(Complement(*flag), isa::kPcCode, 0));
        ctx.AutoNop();
        return branch;
    }
    const std::optional<int> rd = ParseCauRegister(ctx);
    if (!rd) scanner.SyntaxError("if ( cond )");
    const uint32_t rd_code = RegisterCode(*rd);
    std::optional<uint32_t> step;
    // With "rD++ < rS", the step word goes into the delay slot after the branch, so the compare
    // sees rD before it is stepped.
    if (scanner.MatchText("++")) {
        step = isa::kCauAdd;
    } else if (scanner.MatchText("--")) {
        step = isa::kCauSubtract;
    }
    const std::optional<int> relation = scanner.MatchKeyword(kRelations);
    if (!relation) scanner.SyntaxError("rD[++,--] {>,<,>=,<=,!=,==} {rS,N}");
    if (const std::optional<int> rs = ParseCauRegister(ctx)) {
        ctx.output.EmitWord(encode::CauRegister(isa::kCauCompare, rd_code, RegisterCode(*rs)));
    } else if (const std::optional<ExprValue> n = ParseExpression(ctx)) {
        ctx.output.EmitWord(encode::CauImmediate(isa::kCauCompare, rd_code,
                                                 FitValue(ctx, n->value, encode::kLimit16)));
    } else {
        scanner.SyntaxError("rD[++,--] relop {rS,N}");
    }
    const Position branch = Here(ctx);
    ctx.output.EmitWord(encode::Branch16(Complement(*relation), isa::kPcCode, 0));
    // ", expr" fills the delay slot with a CAU expression of its own, which is why it cannot be
    // combined with ++ or --.
    if (scanner.MatchChar(',')) {
        if (step) scanner.Error("no ++ or -- with , post expression");
        if (!ParseCauExpression(ctx)) scanner.SyntaxError("cau expression");
    } else if (step) {
        // The step happens in the delay slot, after the comparison.
        ctx.output.EmitWord(encode::CauRegister(*step, rd_code, isa::cau::kSource2Step));
    } else {
        ctx.AutoNop();
    }
    return branch;
}

void ParseIf(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchChar('(')) scanner.SyntaxError("if ( cond ) {...}");
    const Position condition = ParseCondition(ctx);
    if (!scanner.MatchChar(')')) scanner.SyntaxError("if ( cond ) {...}");
    ParseBody(ctx, "if ( cond )");
    // Without else, the false branch goes to the word after the body.
    if (!scanner.MatchText("else")) return PatchBranchToHere(ctx, condition);
    // With else, a goto follows the if body to jump over the else body. The false branch is
    // patched to land just after the goto's delay slot, at the start of the else body, and the
    // goto is patched once the else body ends.
    const Position skip = Here(ctx);
    ctx.output.EmitWord(encode::Goto24(isa::kPcCode, 0));
    ctx.AutoNop();
    PatchBranchToHere(ctx, condition);
    ParseBody(ctx, "else {...}");
    const uint32_t distance = PcRelative(skip.location, ctx.output.location());
    ctx.output.Patch(skip.offset, isa::PutAddress24(distance & encode::kLimit24));
}

void ParseWhile(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchChar('(')) scanner.SyntaxError("while ( cond )");
    // The loop top is taken before the condition, so every pass through the loop tests it again;
    // the false branch is patched to the word after the goto and its delay slot.
    const uint32_t top = ctx.output.location();
    const Position condition = ParseCondition(ctx);
    if (!scanner.MatchChar(')')) scanner.SyntaxError("while ( cond )");
    ParseBody(ctx, "while ( cond ) {...}");
    EmitGotoTo(ctx, top);
    ctx.AutoNop();
    PatchBranchToHere(ctx, condition);
}

void ParseFor(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchChar('(')) scanner.SyntaxError("for ( ...");
    // The init part is zero or more CAU expressions separated by commas; for ( ; cond ; inc ) is
    // accepted.
    if (ParseCauExpression(ctx)) {
        while (scanner.MatchChar(',')) {
            if (!ParseCauExpression(ctx)) scanner.SyntaxError("for ( init ; ...");
        }
    }
    if (!scanner.MatchChar(';')) scanner.SyntaxError("for ( init ; ...");
    const uint32_t top = ctx.output.location();
    const Position condition = ParseCondition(ctx);
    if (!scanner.MatchChar(';')) scanner.SyntaxError("for ( init ; cond ; ...");
    // The increment is assembled here and taken back out: it belongs after
    // the body, its last word in the delay slot of the jump back.
    const std::size_t before = ctx.output.size();
    ParseCauExpression(ctx);
    // The buffer size is in bytes, so the word count is the size difference divided by 4. Words
    // are retracted from the end, so they are stored from the back to keep their order.
    std::vector<uint32_t> increment((ctx.output.size() - before) / 4);
    for (auto word = increment.rbegin(); word != increment.rend(); ++word) {
        *word = ctx.output.RetractWord();
    }
    if (!scanner.MatchChar(')')) scanner.SyntaxError("for ( init ; cond ; inc ) ...");
    ParseBody(ctx, "for ( init ; cond ; inc ) {...}");
    // The last increment word moves into the goto's delay slot. For "r1++", no word comes before
    // the goto and r1++ fills the slot; with no increment, the slot holds the word 0.
    uint32_t slot = 0;
    if (!increment.empty()) {
        slot = increment.back();
        increment.pop_back();
    }
    for (uint32_t word : increment) ctx.output.EmitWord(word);
    EmitGotoTo(ctx, top);
    ctx.output.EmitWord(slot);  // whatever the nop setting
    PatchBranchToHere(ctx, condition);
}

void ParseLoop(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    const uint32_t top = ctx.output.location();
    // The body comes first and the test follows it, so the body always runs at least once.
    if (!ParseBodyItem(ctx)) scanner.Error("illegal loop while");
    constexpr std::string_view kExpected = "loop {...} while (rM-- >= 0);";
    if (!scanner.MatchPhrase("while (")) scanner.SyntaxError(kExpected);
    const std::optional<int> counter = ParseCauRegister(ctx);
    if (!counter || !scanner.MatchPhrase("-- >= 0 ) ;")) scanner.SyntaxError(kExpected);
    const uint32_t here = ctx.output.location();
    // The 16-bit limit is checked against here - top + 8 before the distance back to top is masked
    // into the 16-bit field.
    if (here - top + 8 > encode::kLimit16) {
        scanner.Error("offset to top of loop must be <= 0xFFFF");
    }
    const uint32_t offset = PcRelative(here, top) & encode::kLimit16;
    // The decrement-and-branch word goes back to top, followed by the automatic nop.
    ctx.output.EmitWord(encode::DecrementBranch(RegisterCode(*counter), isa::kPcCode, offset));
    ctx.AutoNop();
}

void ParseDo(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    // Reported before the loop is parsed; in_do_loop is cleared only after this body has been
    // parsed.
    if (ctx.in_do_loop) scanner.Error("cannot nest do loops");
    uint32_t word = 0;
    if (const std::optional<int> rs = ParseCauRegister(ctx)) {
        if (!scanner.MatchPhrase("+ 1")) scanner.SyntaxError("do rS+1 {...}");
        word = encode::DoLoopRegister(0, RegisterCode(*rs));
    } else if (const std::optional<ExprValue> n = ParseValue(ctx)) {
        uint32_t count_minus_1 = 0;
        // Pass 1 of a two-pass run may not know the count yet.
        if (!(n->value == 0 && ctx.forward_references_allowed())) {
            if (n->value < 1 || n->value > kDoLoopLargestCount) {
                scanner.Error("repeat count N must be 0x1 <= N <= 0x800");
            }
            count_minus_1 = n->value - 1;
        }
        word = encode::DoLoopCount(0, count_minus_1);
    } else {
        scanner.SyntaxError("do {rS+1,(N)}");
    }
    // The do word is the first word at start.offset, and the body words follow it.
    const Position start = Here(ctx);
    ctx.output.EmitWord(word);
    // While the body is parsed, control statements and nested do loops are refused (see
    // ParseControlKeywordStatement).
    ctx.in_do_loop = true;
    ParseBody(ctx, "do {rS+1,(N)} {...}");
    ctx.in_do_loop = false;
    // Subtracting 1 leaves out the do word. For example, a do word and 4 body words span 20 bytes,
    // giving 5 - 1 = 4 body words, so K holds 3.
    const std::size_t body_words = (ctx.output.size() - start.offset) / 4 - 1;
    if (body_words == 0) scanner.Error("too few instruction in do loop");
    if (body_words > kDoLoopLongestBody) scanner.Error("too many instructions in do loop");
    ctx.output.Patch(start.offset, isa::do_loop::kK.Put(static_cast<uint32_t>(body_words - 1)));
}

}  // namespace

bool ParseControlKeywordStatement(Context& ctx) {
    const std::optional<int> code = ctx.scanner.MatchKeyword(kControlKeywords);
    if (!code) return false;
    // do is exempted here because ParseDo reports nesting with its own message.
    if (*code != kDo && ctx.in_do_loop)
        ctx.scanner.Error("no conditionals or calls inside do loops");
    switch (*code) {
        case kIf:
            ParseIf(ctx);
            break;
        case kWhile:
            ParseWhile(ctx);
            break;
        case kFor:
            ParseFor(ctx);
            break;
        case kDo:
            ParseDo(ctx);
            break;
        default:
            ParseLoop(ctx);
            break;
    }
    return true;
}

void ParseIff(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchChar('(')) scanner.SyntaxError("iff ( cacond )");
    // Only the first 20 condition keywords, the ones a CAU word can carry, are accepted.
    const std::optional<int> condition = scanner.MatchKeyword(kCauConditions);
    if (!condition || !scanner.MatchChar(')')) scanner.SyntaxError("iff ( cacond )");
    const std::size_t before = ctx.output.size();
    if (!ParseCauExpression(ctx)) scanner.SyntaxError("iff ( cacond ) cau_reg_exp");
    // The last word of the CAU expression is taken back out. It must be an arithmetic word with a
    // source register, not a value; if nothing was emitted, the word 0 goes to that check.
    const uint32_t word = ctx.output.size() > before ? ctx.output.RetractWord() : 0;
    if (isa::GroupOf(word) != isa::group::kCauArithmeticE || isa::cau::kImmediateForm.Get(word)) {
        scanner.Error("register arithmetic only with iff");
    }
    // The condition code and the conditional bit are ORed into the same word, which is then
    // emitted again in its place.
    ctx.output.EmitWord(word | isa::cau::kCondition.Put(static_cast<uint32_t>(*condition)) |
                        isa::cau::kConditional.Put(1));
}

}  // namespace talvor::assembler
