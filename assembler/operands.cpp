/*
 * Reads operand notations token by token from the context's scanner: register numbers,
 * accumulators, memory references and size suffixes. ParseMemoryReference builds on
 * ParseCauRegister for both the pointer and the optional index register, and each parser returns
 * nullopt when its notation does not begin at the current token.
 */
#include "assembler/operands.h"

namespace talvor::assembler {

// Only the whole token counts: "r05" gives 5, while "r0", "r23" and "r100" give 0, the last
// because of its length.
int RegisterNumberOf(std::string_view text) {
    if (text.size() < 2 || text.size() > 3 || text[0] != 'r') return 0;
    int number = 0;
    for (char c : text.substr(1)) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number >= 1 && number <= 22 ? number : 0;
}

std::optional<int> ParseCauRegister(Context& ctx, bool allow_pc) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.IsKind(kIdentifier)) return std::nullopt;
    const std::string_view text = scanner.Text(scanner.current());
    if (const int number = RegisterNumberOf(text); number != 0) {
        scanner.Consume();
        return number;
    }
    if (allow_pc && text == "pc") {
        scanner.Consume();
        return kPcRegister;
    }
    // When the token is neither a register number nor "pc", a register name in the local table
    // supplies its stored value as the register number.
    if (const Symbol* name = ctx.Lookup(symbol_type::kRegisterName, Table::kLocal)) {
        return static_cast<int>(name->value);
    }
    return std::nullopt;
}

std::optional<int> ParseAccumulator(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    const std::string_view text = scanner.Text(scanner.current());
    if (!scanner.IsKind(kIdentifier) || text.size() != 2 || text[0] != 'a' || text[1] < '0' ||
        text[1] > '3') {
        return std::nullopt;
    }
    scanner.Consume();
    return text[1] - '0';
}

std::optional<MemoryReference> ParseMemoryReference(Context& ctx) {
    const std::optional<int> pointer = ParseCauRegister(ctx);
    if (!pointer) return std::nullopt;
    MemoryReference ref;
    ref.pointer = *pointer;
    Scanner& scanner = ctx.scanner;
    // "++" and "##" may be followed by an index register, as in "*r3++r5" (pointer 3, increment,
    // index 5). "--" never takes one, and a bare "*r3" keeps kNone.
    if (scanner.MatchText("++")) {
        ref.modify = PostModify::kIncrement;
    } else if (scanner.MatchText("##")) {
        ref.modify = PostModify::kIncrement;
        ref.reverse = true;
    } else if (scanner.MatchText("--")) {
        ref.modify = PostModify::kDecrement;
        return ref;
    } else {
        return ref;
    }
    if (const std::optional<int> index = ParseCauRegister(ctx)) ref.index = *index;
    return ref;
}

SizeSuffix ParseSizeSuffix(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchText(".")) return SizeSuffix::kNone;
    if (scanner.MatchText("b")) return SizeSuffix::kByte;
    if (scanner.MatchText("w")) return SizeSuffix::kWord;
    if (scanner.MatchText("l")) return SizeSuffix::kLong;
    scanner.SyntaxError("b w or l with .size operator");
}

}  // namespace talvor::assembler
