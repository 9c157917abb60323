// The five data types of variables and structure fields, and the reading of
// one initialiser value of a type.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "assembler/context.h"
#include "assembler/scanner.h"

namespace talvor::assembler {

struct DataType {
    int size;       // bytes
    uint16_t type;  // symbol type code
    bool fraction;  // initialised with decimal fraction literals
};

// Keyword table "byte", "word", "long", "dspf", "ieee"; codes index DataTypeOf.
std::span<const Keyword> DataTypeKeywords();
const DataType& DataTypeOf(int code);
// A data type keyword at the current token, consumed.
std::optional<DataType> ParseDataType(Context& ctx);

// One initialiser value as the bytes to store (little-endian in the low
// `size` bytes): a constant expression for byte, word and long, a decimal
// fraction literal for dspf and ieee. nullopt when none starts here.
std::optional<uint32_t> ParseInitialValue(Context& ctx, const DataType& type);

// A decimal fraction literal: an optional "-" and a number or decimal
// fraction token, read as IEEE single (or converted to the DSP format).
// nullopt when none starts here; a syntax error when one starts but does
// not read as exactly one number.
std::optional<uint32_t> ParseFractionLiteral(Context& ctx, bool dsp_format);

}  // namespace talvor::assembler
