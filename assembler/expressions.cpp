/*
 * Evaluates constant expressions with a recursive evaluator that reads tokens straight from the
 * context's scanner. Expression reads a primary, then hands each binary operator to Continue,
 * which groups by operator strength. Terms yield the location counter, a structure field offset, a
 * global symbol value or a hex number. Any unresolved symbol clears resolved_, which
 * ParseExpression and ParseValue use to reject a still-unresolved result on the final pass of a
 * two-pass run. All arithmetic wraps in unsigned 32 bits.
 */
#include "assembler/expressions.h"

#include <array>

#include "assembler/nesting.h"

namespace talvor::assembler {
namespace {

struct BinaryOperator {
    std::string_view text;
    int strength;
};

// A higher strength binds tighter, and operators of equal strength fold left to right.
constexpr std::array<BinaryOperator, 10> kBinaryOperators = {{
    {"|", 1},
    {"^", 2},
    {"&", 3},
    {"+", 4},
    {"-", 4},
    {"*", 5},
    {"/", 5},
    {"%", 5},
    {"<<", 5},
    {">>", 5},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Evaluator {
  public:
    explicit Evaluator(Context& ctx) : ctx_(ctx), scanner_(ctx.scanner) {}

    bool resolved() const { return resolved_; }

    // Returns nullopt with nothing consumed only when no primary starts here; once an operator has
    // been consumed, a missing operand is a syntax error in Continue.
    std::optional<uint32_t> Expression() {
        const std::optional<uint32_t> first = Primary();
        if (!first) return std::nullopt;
        const BinaryOperator* op = PeekOperator();
        if (op == nullptr) return first;
        scanner_.Consume();
        return Continue(*first, *op);
    }

    // Reads no unary or trailing operators, so the statement that called it can read its own
    // operators next.
    std::optional<uint32_t> Value() {
        if (scanner_.MatchChar('(')) return Parenthesised();
        return Term();
    }

  private:
    // v and the pending operator p: see the grouping rule in the header of
    // the function. A tighter operator groups the whole rest under it.
    uint32_t Continue(uint32_t v, BinaryOperator p) {
        // Each operand is folded into v while the next operator is no stronger than p; a stronger
        // one recurses over the rest of the expression. For example, "8-2*3-1" evaluates as
        // 8-(2*3-1) = 3.
        for (;;) {
            const std::optional<uint32_t> x = Primary();
            if (!x) scanner_.SyntaxError("legal hex expression");
            const BinaryOperator* q = PeekOperator();
            if (q == nullptr) return Apply(v, p, *x);
            const BinaryOperator next = *q;
            scanner_.Consume();
            if (next.strength <= p.strength) {
                v = Apply(v, p, *x);
                p = next;
            } else {
                return Apply(v, p, Continue(*x, next));
            }
        }
    }

    uint32_t Apply(uint32_t v, BinaryOperator p, uint32_t x) {
        const std::string_view op = p.text;
        if (op == "|") return v | x;
        if (op == "^") return v ^ x;
        if (op == "&") return v & x;
        if (op == "+") return v + x;
        if (op == "-") return v - x;
        if (op == "*") return v * x;
        // Shift counts are masked to 0..31, and literals are hex, so "1<<20" shifts by 0x20 & 31 =
        // 0 and yields 1.
        if (op == "<<") return v << (x & 31);
        if (op == ">>") return v >> (x & 31);
        // Only "/" and "%" reach this point.
        if (x == 0) {
            // An unresolved divisor is a pass-1 stand-in; pass 2 decides.
            if (resolved_) scanner_.Error("division by zero in constant expression");
            // An unresolved zero divisor makes the result 0, so evaluation can continue.
            return 0;
        }
        return op == "/" ? v / x : v % x;
    }

    const BinaryOperator* PeekOperator() const {
        // "%" is no operator character and scans as a single-character token.
        const uint8_t kind = scanner_.current().kind;
        // An operator token at the end of the text is not taken as an operator.
        if ((kind != kOperator && kind != kSingleChar) || scanner_.AtEnd()) return nullptr;
        const std::string_view text = scanner_.Text(scanner_.current());
        for (const BinaryOperator& op : kBinaryOperators) {
            if (op.text == text) return &op;
        }
        return nullptr;
    }

    std::optional<uint32_t> Primary() {
        // The operand must be a plain Term, so "-(1)" and "- -1" are syntax errors; "-1" yields
        // 0xFFFFFFFF.
        if (scanner_.MatchText("-")) {
            const std::optional<uint32_t> x = Term();
            if (!x) scanner_.SyntaxError("hex unary -N");
            return 0u - *x;
        }
        if (scanner_.MatchText("~")) {
            const std::optional<uint32_t> x = Term();
            if (!x) scanner_.SyntaxError("hex unary ~N");
            return ~*x;
        }
        if (scanner_.MatchChar('(')) return Parenthesised();
        return Term();
    }

    uint32_t Parenthesised() {
        // The level object lives until the return, so it covers the whole inner expression and the
        // closing parenthesis.
        const NestingLevel level = ExpressionLevel(ctx_);
        const std::optional<uint32_t> inner = Expression();
        if (!inner || !scanner_.MatchChar(')')) scanner_.SyntaxError("(N) hex expression");
        return *inner;
    }

    std::optional<uint32_t> Term() {
        // A bare "." is tried first and means the current output location.
        if (scanner_.MatchText(".")) return ctx_.output.location();
        if (Symbol* structure = ctx_.Lookup(symbol_type::kStructure, Table::kLocal)) {
            if (!structure->resolved()) resolved_ = false;
            const Field* field = nullptr;
            // A structure name must be followed by "." and the name of one of its fields; the
            // field's stored offset is the value.
            if (scanner_.MatchText(".") && scanner_.IsKind(kIdentifier)) {
                field = structure->FindField(scanner_.Text(scanner_.current()));
            }
            // This is reached when the dot is missing, when no identifier follows it, or when the
            // structure has no field of that name.
            if (field == nullptr) scanner_.SyntaxError("legal structure .field reference");
            scanner_.Consume();
            return field->offset;
        }
        if (Symbol* symbol = ctx_.Lookup(0, Table::kGlobal)) {
            if (!symbol->resolved()) resolved_ = false;
            return symbol->value;
        }
        if (scanner_.current().kind == kNumber) {
            bool too_many = false;
            const std::optional<uint32_t> number =
                ReadHexNumber(scanner_.Text(scanner_.current()), &too_many);
            // A number token with a non-hex character is left unconsumed; a token with too many
            // digits is consumed before the error, so the scanner has moved past it.
            if (!number && !too_many) return std::nullopt;
            scanner_.Consume();
            if (too_many) scanner_.Error("too many hex digits ...");
            return number;
        }
        return std::nullopt;
    }

    Context& ctx_;
    Scanner& scanner_;
    bool resolved_ = true;
};

}  // namespace

// Strips an optional "0x" and a trailing "l", then shifts in four bits per digit; "0x1Fl" reads as
// 0x1F, and "0x" alone reads as 0.
std::optional<uint32_t> ReadHexNumber(std::string_view text, bool* too_many_digits) {
    *too_many_digits = false;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (!text.empty() && (text.back() == 'l' || text.back() == 'L')) text.remove_suffix(1);
    uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    // The digit count is checked only after every character has proved to be hex, so a bad
    // character yields plain nullopt even in a long token.
    if (text.size() > 8) {
        *too_many_digits = true;
        return std::nullopt;
    }
    return value;
}

std::optional<ExprValue> ParseExpression(Context& ctx, Pass2Check check) {
    Evaluator evaluator(ctx);
    const std::optional<uint32_t> value = evaluator.Expression();
    if (!value) return std::nullopt;
    // With kLeaveToCaller the unresolved flag is only returned, and the caller decides what to do.
    if (!evaluator.resolved() && check == Pass2Check::kReport && ctx.final_pass_of_two()) {
        ctx.scanner.Error("hexexp still unresolved on pass 2 ...");
    }
    return ExprValue{*value, evaluator.resolved()};
}

std::optional<ExprValue> ParseValue(Context& ctx) {
    Evaluator evaluator(ctx);
    const std::optional<uint32_t> value = evaluator.Value();
    if (!value) return std::nullopt;
    // Unlike ParseExpression, this always reports an unresolved value on the final pass.
    if (!evaluator.resolved() && ctx.final_pass_of_two()) {
        ctx.scanner.Error("hex value still unresolved on pass 2 ...");
    }
    return ExprValue{*value, evaluator.resolved()};
}

}  // namespace talvor::assembler
