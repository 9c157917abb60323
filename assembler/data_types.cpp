/*
 * Maps the five data-type keywords to a size, a symbol type and a fraction flag, and reads one
 * initialiser value of a type as the 32-bit pattern to store. ParseDataType matches a keyword
 * whose code indexes the type table. ParseInitialValue sends byte, word and long to the
 * constant-expression parser, and dspf and ieee to ParseFractionLiteral. That function rebuilds
 * the literal's text from one or more tokens and converts it with the TALVOR conversion routines.
 */
#include "assembler/data_types.h"

#include <array>
#include <bit>
#include <string>

#include "assembler/expressions.h"
#include "talvor.h"

namespace talvor::assembler {
namespace {

// The codes 0..4 index kDataTypes, so both tables must list the types in the same order.
constexpr std::array<Keyword, 5> kDataTypeKeywords = {{
    {"byte", 0},
    {"word", 1},
    {"long", 2},
    {"dspf", 3},
    {"ieee", 4},
}};

constexpr std::array<DataType, 5> kDataTypes = {{
    {1, symbol_type::kByte, false},
    {2, symbol_type::kWord, false},
    {4, symbol_type::kLong, false},
    {4, symbol_type::kDspf, true},
    {4, symbol_type::kIeee, true},
}};

// The empty check keeps back() off an empty string; "3e" and "3E" give true.
bool EndsWithExponentMark(std::string_view text) {
    return !text.empty() && (text.back() == 'e' || text.back() == 'E');
}

}  // namespace

std::span<const Keyword> DataTypeKeywords() {
    return kDataTypeKeywords;
}

// There is no range check, so code must be one of the keyword codes 0..4.
const DataType& DataTypeOf(int code) {
    return kDataTypes[static_cast<std::size_t>(code)];
}

std::optional<DataType> ParseDataType(Context& ctx) {
    const std::optional<int> code = ctx.scanner.MatchKeyword(kDataTypeKeywords);
    if (!code) return std::nullopt;
    return DataTypeOf(*code);
}

std::optional<uint32_t> ParseFractionLiteral(Context& ctx, bool dsp_format) {
    Scanner& scanner = ctx.scanner;
    std::string text;
    if (scanner.Is("-")) {
        scanner.Consume();
        const Token& number = scanner.current();
        if (number.kind != kNumber && number.kind != kFraction) {
            scanner.SyntaxError("legal initializer");
        }
        // The reader allows blanks between the sign and the digits.
        text = std::string(scanner.Span(scanner.previous(), number));
    } else {
        const Token& number = scanner.current();
        if (number.kind != kNumber && number.kind != kFraction) return std::nullopt;
        text = std::string(scanner.Text(number));
    }
    // The exponent join below is tried only after a plain number token; a fraction token is taken
    // as it stands.
    const bool plain_number = scanner.current().kind == kNumber;
    scanner.Consume();
    // A number token stops at the sign of an exponent ("3e-4" scans as "3e",
    // "-", "4"); join the pieces when they touch, so the literal reads whole.
    if (plain_number && EndsWithExponentMark(text) && (scanner.Is("-") || scanner.Is("+")) &&
        scanner.current().start == scanner.previous().end) {
        // Trace of "3e-4": text is "3e", sign is "-", then "4" must touch the sign, which gives
        // "3e-4".
        const std::string sign(scanner.Text(scanner.current()));
        scanner.Consume();
        // The digits must follow the sign with no gap, so "3e- 4" is a syntax error.
        if (scanner.current().kind != kNumber ||
            scanner.current().start != scanner.previous().end) {
            scanner.SyntaxError("legal initializer");
        }
        text += sign;
        text += scanner.Text(scanner.current());
        scanner.Consume();
    }
    // read receives the number of characters the converter consumed, and it must equal the whole
    // text length below.
    uint32_t word = 0;
    int read = 0;
    // dspf converts straight into the DSP word, while ieee reads a float and reinterprets its bits
    // as the word.
    if (dsp_format) {
        read = TALVOR_AToDspf(text.c_str(), &word);
    } else {
        float value = 0;
        read = TALVOR_AToIeee(text.c_str(), &value);
        word = std::bit_cast<uint32_t>(value);
    }
    // Tokens were consumed: a literal that does not read whole is malformed,
    // not an empty initialiser position.
    if (read <= 0 || static_cast<std::size_t>(read) != text.size()) {
        scanner.SyntaxError("legal initializer");
    }
    return word;
}

std::optional<uint32_t> ParseInitialValue(Context& ctx, const DataType& type) {
    // Fraction types never take expressions. The type code alone chooses between the DSP and IEEE
    // conversion.
    if (type.fraction) return ParseFractionLiteral(ctx, type.type == symbol_type::kDspf);
    const std::optional<ExprValue> value = ParseExpression(ctx);
    if (!value) return std::nullopt;
    // Only the value is returned; whether the expression was resolved is not checked here.
    return value->value;
}

}  // namespace talvor::assembler
