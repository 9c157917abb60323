/*
 * Small shared helpers that turn parsed operands into encoding fields and look up the ISA name
 * tables without consuming tokens.
 */
#include "assembler/statement_support.h"

#include "assembler/encoders/value_check.h"
#include "isa/names.h"
#include "isa/registers.h"

namespace talvor::assembler {

uint32_t RegisterCode(int number) {
    return number == kPcRegister ? isa::kPcCode
                                 : static_cast<uint32_t>(isa::CauRegisterCode(number));
}

uint32_t FitValue(Context& ctx, uint32_t value, uint32_t limit) {
    const std::optional<uint32_t> fitted = encode::FitField(value, limit);
    // Error does not return, so the dereference below is reached only when the value fits.
    if (!fitted) ctx.scanner.Error("constant is too large");
    return *fitted;
}

const isa::IoRegisterInfo* PeekIoRegister(const Context& ctx) {
    const Scanner& scanner = ctx.scanner;
    if (!scanner.IsKind(kIdentifier)) return nullptr;
    const int code = isa::FindCode(isa::kIoRegisterNames, scanner.Text(scanner.current()));
    // A negative code means the name is not in the table.
    return code < 0 ? nullptr : isa::FindIoRegister(static_cast<uint32_t>(code));
}

bool PeekAccumulator(const Context& ctx) {
    const Scanner& scanner = ctx.scanner;
    return scanner.IsKind(kIdentifier) &&
           isa::FindCode(isa::kAccumulatorNames, scanner.Text(scanner.current())) >= 0;
}

encode::MemoryOperand CauMemoryOperand(const MemoryReference& ref) {
    uint32_t increment = isa::load_store::kIncrementNone;
    if (ref.modify == PostModify::kDecrement) {
        increment = isa::load_store::kIncrementDecrement;
    } else if (ref.modify == PostModify::kIncrement) {
        // "++" with an index register encodes that register's code as the step; a plain "++"
        // (index 0) uses the fixed step code.
        increment = ref.index != 0 ? RegisterCode(ref.index) : isa::load_store::kIncrementStep;
    }
    return encode::MemoryOperand{RegisterCode(ref.pointer), increment, ref.reverse};
}

uint32_t SizeCode(SizeSuffix suffix, uint32_t default_size) {
    // A suffix's enum value is its size code.
    return suffix == SizeSuffix::kNone ? default_size : static_cast<uint32_t>(suffix);
}

}  // namespace talvor::assembler
