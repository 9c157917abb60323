/*
 * Parsers for the statements whose destination is the ioc or dauc setting, an I/O register or
 * memory. Each one first checks its leading token and returns false when that token does not fit,
 * so the caller can try other statement kinds. Once it has matched, it either emits its encoded
 * words through ctx.output or reports through scanner.SyntaxError. A floating-point source written
 * to obuf, pdr or a memory reference is passed on to ParseDauStatement with the matching
 * DauResult.
 */
#include "assembler/transfer_statements.h"

#include <array>

#include "assembler/dau_statements.h"
#include "assembler/encoders/value_check.h"
#include "assembler/expressions.h"
#include "assembler/operands.h"
#include "assembler/statement_support.h"
#include "isa/dau.h"

namespace talvor::assembler {

// The keyword gives the destination code, and that code picks the range N must fit: kLimitIoc for
// ioc and kLimitDauc for dauc. One ControlSetting word is emitted, with no AutoNop after it.
bool ParseSettingStatement(Context& ctx) {
    static constexpr std::array<Keyword, 2> kSettings = {{
        {"ioc", static_cast<int>(isa::load16::kIocCode)},
        {"dauc", static_cast<int>(isa::load16::kDaucCode)},
    }};
    Scanner& scanner = ctx.scanner;
    const std::optional<int> code = scanner.MatchKeyword(kSettings);
    if (!code) return false;
    if (!scanner.MatchText("=")) scanner.SyntaxError("{ioc,dauc} = N");
    const std::optional<ExprValue> n = ParseExpression(ctx);
    if (!n) scanner.SyntaxError("{ioc,dauc} = N");
    const uint32_t destination = static_cast<uint32_t>(*code);
    const uint32_t limit = destination == isa::load16::kIocCode ? kLimitIoc : kLimitDauc;
    ctx.output.EmitWord(encode::ControlSetting(destination, FitValue(ctx, n->value, limit)));
    return true;
}

bool ParseIoDestinationStatement(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    // The register is only peeked at this point, so returning false for a register that cannot be
    // written leaves the token for other parsers.
    const isa::IoRegisterInfo* io = PeekIoRegister(ctx);
    if (io == nullptr || !io->destination) return false;
    scanner.Consume();
    if (!scanner.MatchText("=")) scanner.SyntaxError("ioreg = ...");
    // "obuf = aN = ..." and "pdr = aN = ...": a floating-point result.
    if (PeekAccumulator(ctx)) {
        if (io->code == isa::kIoObuf) {
            return ParseDauStatement(ctx, DauResult::Register(isa::kDauResultObuf));
        }
        if (io->code == isa::kIoPdr) {
            return ParseDauStatement(ctx, DauResult::Register(isa::kDauResultPdr));
        }
    }
    if (const std::optional<int> rs = ParseCauRegister(ctx)) {
        const uint32_t size = SizeCode(ParseSizeSuffix(ctx), io->default_size);
        ctx.output.EmitWord(encode::LoadStoreIoRegister(true, size, RegisterCode(*rs), io->code));
    } else if (scanner.MatchText("*")) {
        const std::optional<MemoryReference> ref = ParseMemoryReference(ctx);
        if (!ref) scanner.SyntaxError("ioreg = {rS,*rP++rIr,aN}[.size]");
        const uint32_t size = SizeCode(ParseSizeSuffix(ctx), io->default_size);
        ctx.output.EmitWord(
            encode::LoadStoreIoMemory(false, size, io->code, CauMemoryOperand(*ref)));
    } else {
        scanner.SyntaxError("ioreg = {rS,*rP++rIr,aN}[.size]");
    }
    ctx.AutoNop();
    return true;
}

bool ParseMemoryDestinationStatement(Context& ctx) {
    Scanner& scanner = ctx.scanner;
    if (!scanner.MatchText("*")) return false;
    if (const std::optional<MemoryReference> ref = ParseMemoryReference(ctx)) {
        if (!scanner.MatchText("=")) scanner.SyntaxError("*rP++rIr = {ioreg,rN,aN} ...");
        const encode::MemoryOperand memory = CauMemoryOperand(*ref);
        // From this point the source after "=" is tried in this order: an I/O register that can be
        // read, then a CAU register, then a floating-point statement whose result goes to this
        // memory reference.
        if (const isa::IoRegisterInfo* io = PeekIoRegister(ctx); io != nullptr && io->source) {
            scanner.Consume();
            const uint32_t size = SizeCode(ParseSizeSuffix(ctx), io->default_size);
            ctx.output.EmitWord(encode::LoadStoreIoMemory(true, size, io->code, memory));
        } else if (const std::optional<int> rn = ParseCauRegister(ctx)) {
            const uint32_t size = SizeCode(ParseSizeSuffix(ctx), isa::kSizeDefault);
            ctx.output.EmitWord(encode::LoadStoreMemory(true, size, RegisterCode(*rn), memory));
        } else if (ParseDauStatement(ctx, DauResult::Memory(*ref))) {
            return true;
        } else {
            scanner.SyntaxError("*rP++rIr = {ioreg,rN,aN} ...");
        }
        ctx.AutoNop();
        return true;
    }
    // Without a memory reference, "*" must be followed by a value used as a direct address. That
    // address is fitted to encode::kLimit16 and stored from register rH.
    if (const std::optional<ExprValue> address = ParseValue(ctx)) {
        if (!scanner.MatchText("=")) scanner.SyntaxError("*(N) = rH[.size]");
        const std::optional<int> rh = ParseCauRegister(ctx);
        if (!rh) scanner.SyntaxError("*(N) = rH[.size]");
        const uint32_t fitted = FitValue(ctx, address->value, encode::kLimit16);
        const uint32_t size = SizeCode(ParseSizeSuffix(ctx), isa::kSizeDefault);
        ctx.output.EmitWord(encode::LoadStoreDirect(true, size, RegisterCode(*rh), fitted));
        ctx.AutoNop();
        return true;
    }
    scanner.SyntaxError("{*rP++rIr,*N} = ...");
}

}  // namespace talvor::assembler
