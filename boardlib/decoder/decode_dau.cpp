// DAU forms A to D and the special functions (G 8 to 31).
#include "format_decoders.h"
#include "isa/dau.h"
#include "isa/fields.h"
#include "isa/names.h"

namespace talvor::decoder::detail {
namespace {

using namespace isa;

// The fields every DAU form shares, as texts.
struct DauOperands {
    Name x;
    Name y;
    // Includes its own ' = ', so templates put it directly before the accumulator with no
    // separator.
    Name z;
    Name accumulator;
    // negate is '- ' or empty and sign is '-' or '+', so both drop straight into the templates.
    Name negate;
    Name sign;
    Name multiplicand;
};

// X or Y: a register by its rI code when rP is 0, else "*rP" plus increment.
Name SourceOperand(uint32_t pointer, uint32_t increment, Scratch& scratch) {
    // Pointer 15 reaches here only for X, which has no earlier operand to borrow from; it yields
    // kInvalid.
    if (pointer == kDauPointerSameAsPrevious) return kInvalid;
    if (pointer == kDauPointerRegisterOperand) return Lookup(kDauSourceRegisterNames, increment);
    return scratch.Concat(
        {"*", Lookup(kDauPointerNames, pointer), Lookup(kDauIncrementNames, increment)});
}

// Z: a result register (with its " = ") when rP is 0, else the memory
// reference with the letter "r" when `with_letter`, then " = ".
Name ResultOperand(uint32_t pointer, uint32_t increment, bool with_letter, Scratch& scratch) {
    if (pointer == kDauPointerSameAsPrevious) return kInvalid;
    if (pointer == kDauPointerRegisterOperand) return Lookup(kDauResultRegisterNames, increment);
    return scratch.Concat({"*", Lookup(kDauPointerNames, pointer),
                           Lookup(kDauIncrementNames, increment), with_letter ? "r" : "", " = "});
}

// Reads the operands; `z_letter` tells whether this form prints the Z letter.
DauOperands ReadOperands(uint32_t word, bool z_letter, Scratch& scratch) {
    const uint32_t x_pointer = dau::kXPointer.Get(word);
    uint32_t y_pointer = dau::kYPointer.Get(word);
    uint32_t z_pointer = dau::kZPointer.Get(word);
    // Pointer 15 borrows the previous operand's pointer field.
    if (y_pointer == kDauPointerSameAsPrevious) y_pointer = x_pointer;
    if (z_pointer == kDauPointerSameAsPrevious) z_pointer = y_pointer;

    DauOperands operands;
    operands.x = SourceOperand(x_pointer, dau::kXIncrement.Get(word), scratch);
    operands.y = SourceOperand(y_pointer, dau::kYIncrement.Get(word), scratch);
    // The reverse letter is printed only when the form asks for it and the Z reverse bit is set.
    operands.z = ResultOperand(z_pointer, dau::kZIncrement.Get(word),
                               z_letter && dau::kZReverse.Get(word) != 0, scratch);
    operands.accumulator = Lookup(kAccumulatorNames, dau::kAccumulator.Get(word));
    operands.negate = dau::kNegate.Get(word) != 0 ? "- " : "";
    operands.sign = dau::kSign.Get(word) != 0 ? "-" : "+";
    operands.multiplicand = Lookup(kMultiplicandNames, dau::kMultiplicand.Get(word));
    return operands;
}

}  // namespace

void DecodeDauA(uint32_t word, Scratch& scratch, Line& line) {
    const DauOperands o = ReadOperands(word, true, scratch);
    // The multiplicand code picks the template: zero drops X, one adds or subtracts X unscaled,
    // and other codes scale X by the named multiplicand.
    switch (dau::kMultiplicand.Get(word)) {
        case kMultiplicandZero:
            return Fill(line, "%% = %%", {o.z, o.accumulator, o.negate, o.y});
        case kMultiplicandOne:
            return Fill(line, "%% = %% % %", {o.z, o.accumulator, o.negate, o.y, o.sign, o.x});
        default:
            return Fill(line, "%% = %% % % * %",
                        {o.z, o.accumulator, o.negate, o.y, o.sign, o.multiplicand, o.x});
    }
}

void DecodeDauD(uint32_t word, Scratch& scratch, Line& line) {
    const DauOperands o = ReadOperands(word, true, scratch);
    // The accumulator is the target; Z's own ' = ' makes the parenthesised part an assignment of Y
    // to Z.
    Fill(line, "% = %(%%) % %", {o.accumulator, o.negate, o.z, o.y, o.sign, o.x});
}

void DecodeDauB(uint32_t word, Scratch& scratch, Line& line) {
    const DauOperands o = ReadOperands(word, true, scratch);
    switch (dau::kMultiplicand.Get(word)) {
        case kMultiplicandZero:
            return Fill(line, "% = % (%%) * %", {o.accumulator, o.sign, o.z, o.y, o.x});
        // Code one has no form B text, so the line stays empty; DecodeDauC does the same.
        case kMultiplicandOne:
            return;
        default:
            return Fill(line, "% = %% % (%%) * %",
                        {o.accumulator, o.negate, o.multiplicand, o.sign, o.z, o.y, o.x});
    }
}

void DecodeDauC(uint32_t word, Scratch& scratch, Line& line) {
    const DauOperands o = ReadOperands(word, true, scratch);
    switch (dau::kMultiplicand.Get(word)) {
        case kMultiplicandZero:
            return Fill(line, "%% = % % * %", {o.z, o.accumulator, o.sign, o.y, o.x});
        case kMultiplicandOne:
            return;
        default:
            return Fill(line, "%% = %% % % * %",
                        {o.z, o.accumulator, o.negate, o.multiplicand, o.sign, o.y, o.x});
    }
}

void DecodeDauSpecial(uint32_t word, Scratch& scratch, Line& line) {
    // Special functions never print the Z reverse letter.
    const DauOperands o = ReadOperands(word, false, scratch);
    Fill(line, "%% = %( %)",
         {o.z, o.accumulator, Lookup(kSpecialFunctionNames, dau::kFunction.Get(word)), o.y});
}

}  // namespace talvor::decoder::detail
