/*
 * Parses function bodies one statement at a time. ParseStatement tries, in order, declarations,
 * control statements, blocks, empty statements, then four statement families that each need a
 * terminating ";", and last a label. Each parser returns false without consuming when its
 * statement does not start here. Blocks recurse through ParseStatement and wrap each inner
 * statement in ParseOrSkip, so a failed statement is handled within its block. Register names and
 * structures go into the local table, and labels go into the global one.
 */
#include "assembler/function_body.h"

#include <new>
#include <string>

#include "assembler/data_types.h"
#include "assembler/expressions.h"
#include "assembler/nesting.h"
#include "assembler/operands.h"
#include "assembler/recovery.h"
#include "assembler/simple_statements.h"
#include "assembler/statement_hooks.h"

namespace talvor::assembler {
namespace {

bool ParseStatement(Context& ctx);

// "{" statements "}".
bool ParseBlock(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchChar('{')) return false;
    while (!scanner.MatchChar('}')) {
        // A token that starts no statement is reported here rather than returned as false, so the
        // loop cannot spin on a token it never consumes.
        ParseOrSkip(ctx, [&] {
            if (!ParseStatement(ctx)) scanner.SyntaxError("statement or closing }");
            return true;
        });
    }
    return true;
}

// A label: an identifier and ":". Labels share the global name space.
bool ParseLabel(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    Symbol* label = ctx.Define(symbol_type::kLabel, Table::kGlobal);
    // A null result from Define means no label starts here, so the caller reports nothing and
    // tries nothing more.
    if (label == nullptr) return false;
    if (!scanner.MatchChar(':')) scanner.SyntaxError("legal statement or label:");
    // The label takes the current output location, which is the address of the next word emitted.
    ctx.PlaceAtLocation(*label);
    return true;
}

bool ParseStatement(Context& ctx) {
    // Held for the whole statement, including any nested block it contains.
    const NestingLevel level = StatementLevel(ctx);
    Scanner& scanner = ctx.scanner;
    if (ParseRegisterDeclaration(ctx) || ParseStructDeclaration(ctx)) return true;
    if (ParseControlStatement(ctx)) return true;
    if (ParseBlock(ctx)) return true;
    if (scanner.MatchChar(';')) return true;
    // These four families share the requirement of a ";" after them, which is checked once here.
    if (ParseKeywordStatement(ctx) || ParseControlRegisterStatement(ctx) ||
        ParseCauStatement(ctx) || ParseFloatStatement(ctx)) {
        if (!scanner.MatchChar(';')) scanner.SyntaxError("terminating ;");
        return true;
    }
    // A label marks the next statement and needs no ";" of its own.
    return ParseLabel(ctx);
}

}  // namespace

bool ParseBodyItem(Context& ctx) {
    return ParseStatement(ctx);
}

bool ParseRegisterDeclaration(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchText("register")) return false;
    for (;;) {
        // Each entry of "register a = r3, b = r4;" binds one local name; the value is whatever
        // ParseCauRegister returned for rN.
        Symbol* name = ctx.Define(symbol_type::kRegisterName, Table::kLocal);
        if (name == nullptr || !scanner.MatchChar('=')) {
            scanner.SyntaxError("regname = rN  1 <= N <= 22");
        }
        const std::optional<int> reg = ParseCauRegister(ctx);
        if (!reg) scanner.SyntaxError("regname = rN  1 <= N <= 22");
        name->value = static_cast<uint32_t>(*reg);
        // Marked resolved at once, because the register is known as soon as it is parsed, even on
        // the first pass.
        name->flags |= kResolved;
        if (scanner.MatchChar(',')) continue;
        if (scanner.MatchChar(';')) return true;
        scanner.SyntaxError("legal regname = rN [,...]; statement");
    }
}

bool ParseStructDeclaration(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchText("struct")) return false;
    // The expression sets the offset of the first field: in "struct 10 { ... } s;" with a type of
    // size 4, the fields of one list get 0x10, 0x14 and so on.
    const std::optional<ExprValue> base = ParseExpression(ctx);
    if (!base) scanner.SyntaxError("legal N for struct N { ...");
    if (!scanner.MatchChar('{')) scanner.SyntaxError("struct N { ... declaration");
    std::vector<Field> fields;
    uint32_t offset = base->value;
    while (!scanner.MatchChar('}')) {
        const std::optional<DataType> type = ParseDataType(ctx);
        if (!type) scanner.SyntaxError("struct N { data type ... } ...");
        for (;;) {
            if (!scanner.IsKind(kIdentifier)) scanner.SyntaxError("legal structure field name");
            const std::string_view name = scanner.Text(scanner.current());
            for (const Field& field : fields) {
                // Duplicates are checked only among this structure's own fields, by a linear scan.
                if (field.name == name) {
                    scanner.SyntaxError("non-multiply defined field name",
                                        "duplicate field name " + std::string(name));
                }
            }
            // Newest field first, as the field list keeps them.
            try {
                fields.insert(fields.begin(), Field{std::string(name), offset});
            } catch (const std::bad_alloc&) {
                scanner.Error("ran out of symbol space ... [died in falloc 1]");
            }
            // The offset advances after every name, including names within one comma list, and
            // wraps as unsigned.
            offset += static_cast<uint32_t>(type->size);
            scanner.Consume();
            if (scanner.MatchChar(',')) continue;
            if (scanner.MatchChar(';')) break;
            scanner.SyntaxError("legal structure field , or ;");
        }
    }
    if (!scanner.IsKind(kIdentifier))
        scanner.SyntaxError("legal non-multiply defined structure name");
    Symbol* structure = ctx.Define(symbol_type::kStructure, Table::kLocal);
    structure->fields = std::move(fields);
    // Only the base can be unresolved, so the structure's resolved flag follows the base; Term
    // reads this flag when a field is used.
    if (base->resolved) structure->flags |= kResolved;
    if (!scanner.MatchChar(';')) scanner.SyntaxError("legal struct N {...} name; declaration");
    return true;
}

}  // namespace talvor::assembler
