/*
 * Parses the statements that start with one of the keywords in kStatementKeywords. MatchKeyword
 * consumes the keyword and gives its StatementCode, and the switch either emits a word at once or
 * hands the operands to ParseCall, ParseGoto, ParseEmit or ParseIff, all working through the
 * shared Context. return, ireturn and goto end with ctx.AutoNop(), and call ends with the
 * return-link word from EmitCallSlot. nops_on and nops_off only set ctx.auto_nops.
 */
#include "assembler/simple_statements.h"

#include <array>

#include "assembler/control_statements.h"
#include "assembler/encoders/control_words.h"
#include "assembler/encoders/value_check.h"
#include "assembler/expressions.h"
#include "assembler/operands.h"
#include "assembler/statement_support.h"
#include "isa/registers.h"

namespace talvor::assembler {
namespace {

enum StatementCode {
    kNop = 0,
    kCall = 1,
    kReturn = 2,
    kGoto = 3,
    kIreturn = 4,
    kNopsOn = 5,
    kNopsOff = 6,
    kEmit = 7,
    kIff = 8,
};

// In the order they are tried.
constexpr std::array<Keyword, 9> kStatementKeywords = {{
    {"nop", kNop},
    {"call", kCall},
    {"return", kReturn},
    {"goto", kGoto},
    {"ireturn", kIreturn},
    {"nops_on", kNopsOn},
    {"nops_off", kNopsOff},
    {"emit", kEmit},
    {"iff", kIff},
}};

// The word after a call: r14 loaded with the address that follows it.
void EmitCallSlot(Context& ctx) {
    // The call word is already emitted, so location() is this slot's own address and +4 is the
    // word after it: a call at 0x100 puts the slot at 0x104 and loads 0x108. The address is masked
    // to 24 bits, not range-checked.
    const uint32_t return_address = ctx.output.location() + 4;
    ctx.output.EmitWord(encode::Load24(encode::kReturnLinkCode, return_address & encode::kLimit24));
}

// Each expression becomes one word, so "emit(1, 2)" emits two; a missing expression adds nothing,
// so "emit()" is accepted and emits nothing.
void ParseEmit(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchChar('(')) scanner.SyntaxError("emit( ...");
    for (;;) {
        if (const std::optional<ExprValue> word = ParseExpression(ctx)) {
            ctx.output.EmitWord(word->value);
        }
        if (scanner.MatchChar(',')) continue;
        if (scanner.MatchChar(')')) return;
        scanner.SyntaxError("emit( N1, N2, ... )");
    }
}

void ParseGoto(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    // pc may be a base here, and an optional "+N" gives a 24-bit offset; a bare expression is an
    // absolute target with no base register.
    if (const std::optional<int> base = ParseCauRegister(ctx, /*allow_pc=*/true)) {
        uint32_t offset = 0;
        if (scanner.MatchText("+")) {
            const std::optional<ExprValue> n = ParseExpression(ctx);
            if (!n) scanner.SyntaxError("goto rH+N");
            offset = FitValue(ctx, n->value, encode::kLimit24);
        }
        ctx.output.EmitWord(encode::Goto24(RegisterCode(*base), offset));
    } else if (const std::optional<ExprValue> target = ParseExpression(ctx)) {
        ctx.output.EmitWord(
            encode::Goto24(isa::kNoBaseCode, FitValue(ctx, target->value, encode::kLimit24)));
    } else {
        scanner.SyntaxError("goto {rH,rH+N,M}");
    }
    ctx.AutoNop();
}

void ParseCall(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    // Rejected before any operand is read, since Error does not return.
    if (ctx.in_do_loop) scanner.Error("no conditionals or calls inside do loops");
    if (const std::optional<int> base = ParseCauRegister(ctx)) {
        uint32_t offset = 0;
        // With a register base the offset comes through ParseValue and must fit 16 bits, whereas
        // an absolute target may use 24.
        if (scanner.MatchText("+")) {
            const std::optional<ExprValue> n = ParseValue(ctx);
            if (!n) scanner.SyntaxError("call rH+(N)");
            offset = FitValue(ctx, n->value, encode::kLimit16);
        }
        ctx.output.EmitWord(encode::Call16(RegisterCode(*base), offset));
    } else if (const std::optional<ExprValue> target = ParseExpression(ctx)) {
        ctx.output.EmitWord(encode::Call24(FitValue(ctx, target->value, encode::kLimit24)));
    } else {
        scanner.SyntaxError("call {rH,rH+N,M}");
    }
    EmitCallSlot(ctx);
}

}  // namespace

bool ParseKeywordStatement(Context& ctx) {
    const std::optional<int> code = ctx.scanner.MatchKeyword(kStatementKeywords);
    // Returns false with nothing consumed; once a keyword matches the result is true, because
    // every error path inside does not return.
    if (!code) return false;
    switch (*code) {
        case kNop:
            ctx.output.EmitWord(0);
            break;
        case kCall:
            ParseCall(ctx);
            break;
        case kReturn:
            ctx.output.EmitWord(encode::Return());
            ctx.AutoNop();
            break;
        case kGoto:
            ParseGoto(ctx);
            break;
        case kIreturn:
            ctx.output.EmitWord(encode::InterruptReturn());
            ctx.AutoNop();
            break;
        case kNopsOn:
            ctx.auto_nops = true;
            break;
        case kNopsOff:
            ctx.auto_nops = false;
            break;
        case kEmit:
            ParseEmit(ctx);
            break;
        case kIff:
            ParseIff(ctx);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace talvor::assembler
