// CAU arithmetic (G 6, 38) and CAU loads and stores (G 7).
#include "format_decoders.h"
#include "isa/cau.h"
#include "isa/fields.h"
#include "isa/registers.h"

namespace talvor::decoder::detail {
namespace {

using namespace isa;

// The operation field indexes the immediate table, and the immediate prints as 4 hex digits; each
// '%' takes the next text in turn. With destination D and op text '-', kReversed gives 'D = N - D'
// and kCompoundAssignment 'D -= N', the first D followed by 'e' when extended; other shapes leave
// the line empty.
void DecodeImmediateForm(uint32_t word, Name rd, Name e, Scratch& scratch, Line& line) {
    const CauOperationInfo& op = kCauImmediateOperations[cau::kOperation.Get(word)];
    const Name n16 = scratch.Hex(cau::kImmediate.Get(word), 4);
    switch (op.shape) {
        case CauShape::kReversed:
            return Fill(line, "%% = % % %", {rd, e, n16, op.text, rd});
        case CauShape::kCompoundAssignment:
            return Fill(line, "%% %= %", {rd, e, op.text, n16});
        case CauShape::kNoAssignment:
            return Fill(line, "%% % %", {rd, e, op.text, n16});
        default:
            return;
    }
}

// Condition prefix "if ( cond ) ", or the empty text when unconditional.
Name ConditionPrefix(uint32_t word, Scratch& scratch) {
    if (cau::kConditional.Get(word) == 0) return "";
    return scratch.Concat({"if ( ", Lookup(kConditionNames, cau::kCondition.Get(word)), " ) "});
}

// Without source 1, the destination doubles as the first operand, so two-operand forms print rd on
// both sides.
void DecodeRegisterForm(uint32_t word, Name rd, Name e, Scratch& scratch, Line& line) {
    const uint32_t operation = cau::kOperation.Get(word);
    const bool has_source1 = cau::kHasSource1.Get(word) != 0;
    const uint32_t source2 = cau::kSource2.Get(word);
    const uint32_t source1 = cau::kSource1.Get(word);
    const Name p = ConditionPrefix(word, scratch);
    const Name rs1 = has_source1 ? CauRegisterName(source1) : rd;
    const Name rs2 = CauRegisterName(source2);

    // Move and step forms come before the operation table.
    if (operation == kCauAdd && has_source1 && source2 == cau::kSource2Move) {
        return Fill(line, "%%% = %", {p, rd, e, rs1});
    }
    // The step code with no source 1 and zero source 1 bits prints as ++ or --; other operations
    // fall through to the table.
    if (!has_source1 && source2 == cau::kSource2Step && source1 == 0) {
        if (operation == kCauAdd) return Fill(line, "%%%++", {p, rd, e});
        if (operation == kCauSubtract) return Fill(line, "%%%--", {p, rd, e});
    }

    // kReversed swaps the operands to 'rs2 op rs1'; a shape outside the five handled leaves the
    // line empty.
    const CauOperationInfo& op = kCauRegisterOperations[operation];
    switch (op.shape) {
        case CauShape::kBinary:
            return Fill(line, "%%% = % % %", {p, rd, e, rs1, op.text, rs2});
        case CauShape::kReversed:
            return Fill(line, "%%% = % % %", {p, rd, e, rs2, op.text, rs1});
        case CauShape::kOperandOperator:
            return Fill(line, "%%% = % %", {p, rd, e, rs2, op.text});
        case CauShape::kOperatorOperand:
            return Fill(line, "%%% = % %", {p, rd, e, op.text, rs2});
        case CauShape::kNoAssignment:
            return Fill(line, "%%% % %", {p, rd, e, op.text, rs2});
        default:
            return;
    }
}

// Memory reference through pointer bits 9..5 with the increment of bits 4..0
// and the bit-reverse letter of bit 10.
Name PointerReference(uint32_t word, Scratch& scratch) {
    const Name pointer = CauRegisterName(load_store::kPointer.Get(word));
    const uint32_t increment = load_store::kIncrement.Get(word);
    const Name reverse = load_store::kReverse.Get(word) != 0 ? "r" : "";
    // The reverse letter follows every form except the plain '*pointer'; an increment code other
    // than the three reserved ones names a register printed after '++'.
    switch (increment) {
        case load_store::kIncrementNone:
            return scratch.Concat({"*", pointer});
        case load_store::kIncrementDecrement:
            return scratch.Concat({"*", pointer, "--", reverse});
        case load_store::kIncrementStep:
            return scratch.Concat({"*", pointer, "++", reverse});
        default:
            return scratch.Concat({"*", pointer, "++", CauRegisterName(increment), reverse});
    }
}

}  // namespace

// The extended bit appends 'e' to the destination name; the immediate-form bit selects which of
// the two decoders builds the line.
void DecodeCauArithmetic(uint32_t word, Scratch& scratch, Line& line) {
    const Name rd = CauRegisterName(cau::kDestination.Get(word));
    const Name e = cau::kExtended.Get(word) != 0 ? "e" : "";
    if (cau::kImmediateForm.Get(word) != 0) return DecodeImmediateForm(word, rd, e, scratch, line);
    DecodeRegisterForm(word, rd, e, scratch, line);
}

// The register-form and indirect bits pick one of four shapes; in each, a store puts the
// destination on the left of '=', and the size suffix follows the register or I/O name.
void DecodeCauLoadStore(uint32_t word, Scratch& scratch, Line& line) {
    const bool store = load_store::kStore.Get(word) != 0;
    const Name size = Lookup(kSizeSuffixNames, load_store::kSize.Get(word));
    const uint32_t reg = load_store::kRegister.Get(word);
    const bool register_form = load_store::kRegisterForm.Get(word) != 0;
    const bool indirect = load_store::kIndirect.Get(word) != 0;

    if (!register_form && !indirect) {  // direct address
        const Name r = BaseRegisterName(reg);
        const Name address = scratch.Hex(load_store::kAddress.Get(word), 4);
        if (store) return Fill(line, "*% = %%", {address, r, size});
        return Fill(line, "%% = *%", {r, size, address});
    }
    if (!register_form) {  // I/O register through a memory reference
        const Name io = Lookup(kIoRegisterNames, reg);
        const Name reference = PointerReference(word, scratch);
        if (store) return Fill(line, "% = %%", {reference, io, size});
        return Fill(line, "%% = %", {io, size, reference});
    }
    const Name r = BaseRegisterName(reg);
    if (!indirect) {  // register and I/O register
        // This shape has no memory reference, so a nonzero pointer field is not an instruction and
        // the line stays empty.
        if (load_store::kPointer.Get(word) != 0) return;
        const Name io = Lookup(kIoRegisterNames, load_store::kIoRegister.Get(word));
        if (store) return Fill(line, "% = %%", {io, r, size});
        return Fill(line, "%% = %", {r, size, io});
    }
    const Name reference = PointerReference(word, scratch);  // register through memory
    if (store) return Fill(line, "% = %%", {reference, r, size});
    Fill(line, "%% = %", {r, size, reference});
}

}  // namespace talvor::decoder::detail
