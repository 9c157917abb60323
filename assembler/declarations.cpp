/*
 * Assembles the global level of a source: "<N>" location directives, "constant" lists, variable
 * declarations of the five data types, and function definitions. AssembleGlobalStatements tries
 * each statement parser in turn through ParseOrSkip. Each parser returns false without consuming
 * input when its keyword or name is absent. Variables and functions are defined in the global
 * table at the current output location. Uninitialised variables only advance the location, while
 * initialised ones emit data in a new record, and each variable ends on a 4-byte boundary.
 */
#include "assembler/declarations.h"

#include "assembler/data_types.h"
#include "assembler/expressions.h"
#include "assembler/function_body.h"
#include "assembler/recovery.h"

namespace talvor::assembler {
namespace {

// For example 5 becomes 8, and 8 stays 8.
uint32_t RoundUpTo4(uint32_t value) {
    return (value + 3u) & ~3u;
}

// Padding is emitted as real zero bytes here, unlike the uninitialised path, which only moves the
// location.
void PadToWord(Context& ctx) {
    while (ctx.output.location() % 4 != 0) ctx.output.EmitDatum(0, 1);
}

// One "name [dim] [= init]" entry of a variable declaration.
void ParseVariableEntry(Context& ctx, const DataType& type) {
    Scanner& scanner = ctx.scanner;
    Symbol* symbol = ctx.Define(type.type, Table::kGlobal);
    if (symbol == nullptr) scanner.SyntaxError("legal variable name , or ;");
    // The symbol takes the location before any of its data or padding.
    ctx.PlaceAtLocation(*symbol);

    bool dimensioned = false;
    bool open = false;
    uint32_t count = 1;
    if (scanner.MatchChar('[')) {
        if (scanner.MatchChar(']')) {
            open = true;
        } else {
            const std::optional<ExprValue> dim = ParseExpression(ctx, Pass2Check::kLeaveToCaller);
            if (!dim) scanner.SyntaxError("{[N],[]} array dimension");
            // The dimension must be known when read, because it decides how far the location
            // moves.
            if (!dim->resolved) scanner.Error("unknown array dimension");
            if (!scanner.MatchChar(']')) scanner.SyntaxError("[N] array dimension");
            dimensioned = true;
            count = dim->value;
        }
    }

    if (!scanner.MatchChar('=')) {
        // "x[]" without an initialiser reserves nothing. long x[3] at 0x100 moves the location to
        // 0x10C, and byte b[5] at 0x100 moves it to 0x108.
        const uint32_t elements = open ? 0 : count;
        ctx.output.set_location(
            RoundUpTo4(ctx.output.location() + elements * static_cast<uint32_t>(type.size)));
        return;
    }

    // Initialised data opens a new output record, since the location may have moved without
    // anything being emitted.
    ctx.output.BeginRecord();
    if (!dimensioned && !open) {
        const std::optional<uint32_t> value = ParseInitialValue(ctx, type);
        if (!value) scanner.SyntaxError("legal initializer");
        ctx.output.EmitDatum(*value, type.size);
    } else {
        if (!scanner.MatchChar('{')) scanner.SyntaxError("{,,,} type initializer");
        uint32_t given = 0;
        // word w[4] = {1,,2} emits 1 and 2, so given is 2, and the zero fill adds two more words,
        // for 8 bytes in all. An open "[]" takes any number of values and has no fill.
        for (;;) {
            // A position without a value (",," or "{}") emits nothing.
            if (const std::optional<uint32_t> value = ParseInitialValue(ctx, type)) {
                if (dimensioned && given >= count) scanner.Error("too many initializers !");
                ctx.output.EmitDatum(*value, type.size);
                ++given;
            }
            if (scanner.MatchChar(',')) continue;
            if (scanner.MatchChar('}')) break;
            scanner.SyntaxError("legal {,,,} initializer");
        }
        // Zero elements up to the dimension; the output buffer limit stops
        // an absurd dimension long before the count runs out.
        for (uint32_t i = given; dimensioned && i < count; ++i) ctx.output.EmitDatum(0, type.size);
    }
    // byte c = 1 at 0x100 emits one byte, then three zero bytes, and ends at 0x104.
    PadToWord(ctx);
}

}  // namespace

bool ParseLocationDirective(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchText("<")) return false;
    const std::optional<ExprValue> location = ParseExpression(ctx, Pass2Check::kLeaveToCaller);
    if (!location) scanner.SyntaxError("<N>, where N = hex expression");
    if (!location->resolved) scanner.Error("all <N> locations must be resolved on pass 1");
    uint32_t value = location->value;
    // "<0x102>" warns and sets the location to 0x104.
    if (value % 4 != 0) {
        scanner.Warning("aligning location to 4 byte boundary");
        value = RoundUpTo4(value);
    }
    if (!scanner.MatchText(">")) scanner.SyntaxError("legal <N> location directive");
    ctx.output.set_location(value);
    return true;
}

bool ParseConstantStatement(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchText("constant")) return false;
    for (;;) {
        // An entry that is not a name is skipped: "a = 1, ;" and ";" alone
        // are accepted, which the ".dsa" symbol file relies on.
        if (Symbol* symbol = ctx.Define(symbol_type::kConstant, Table::kGlobal)) {
            if (!scanner.MatchChar('=')) scanner.SyntaxError("constant name =");
            const std::optional<ExprValue> value = ParseExpression(ctx);
            if (!value) scanner.SyntaxError("constant name = N");
            symbol->value = value->value;
            // The value is stored either way; kResolved is set only when the expression resolved.
            if (value->resolved) symbol->flags |= kResolved;
        }
        if (scanner.MatchChar(',')) continue;
        if (scanner.MatchChar(';')) return true;
        scanner.SyntaxError("legal constant name , or ;");
    }
}

bool ParseVariableDeclaration(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    const std::optional<DataType> type = ParseDataType(ctx);
    if (!type) return false;
    for (;;) {
        ParseVariableEntry(ctx, *type);
        if (scanner.MatchChar(',')) continue;
        if (scanner.MatchChar(';')) return true;
        scanner.SyntaxError("legal variable name , or ;");
    }
}

bool ParseFunctionDefinition(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    // This parser is tried last in AssembleGlobalStatements, so "constant" and type keywords are
    // matched before a name is taken as a function.
    Symbol* function = ctx.Define(symbol_type::kFunction, Table::kGlobal);
    if (function == nullptr) return false;
    ctx.PlaceAtLocation(*function);
    ctx.output.BeginRecord();
    if (!scanner.MatchChar('{')) scanner.SyntaxError("legal function name { declaration");
    // The locals are cleared for each function, so names from one body do not reach the next.
    ctx.locals.Clear();
    while (!scanner.MatchChar('}')) {
        // Each body item is parsed inside ParseOrSkip, and the loop ends only at the closing
        // brace.
        ParseOrSkip(ctx, [&] {
            if (!ParseBodyItem(ctx)) scanner.SyntaxError("legal statement or closing function }");
            return true;
        });
    }
    return true;
}

void AssembleGlobalStatements(Context& ctx) {
    bool more = true;
    while (more) {
        // The lambda returns false only when no parser matched and the scanner is at its end,
        // which ends the loop.
        more = ParseOrSkip(ctx, [&] {
            if (ParseLocationDirective(ctx) || ParseConstantStatement(ctx) ||
                ParseVariableDeclaration(ctx) || ParseFunctionDefinition(ctx)) {
                return true;
            }
            if (!ctx.scanner.AtEnd()) ctx.scanner.SyntaxError("legal global statement");
            return false;
        });
    }
}

}  // namespace talvor::assembler
