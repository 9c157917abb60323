// One decoder per instruction format; each fills `line` or leaves it empty.
#pragma once

#include <cstdint>

#include "line.h"

namespace talvor::decoder::detail {

// Control flow, register loads and loops (G 0 to 5, 35, 37, 40 to 63).
void DecodeBranch(uint32_t word, Scratch& scratch, Line& line);
void DecodeDecrementBranch(uint32_t word, Scratch& scratch, Line& line);
void DecodeCall16(uint32_t word, Scratch& scratch, Line& line);
void DecodeLoad16(uint32_t word, Scratch& scratch, Line& line);
void DecodeAddImmediate24(uint32_t word, Scratch& scratch, Line& line);
void DecodeDoLoop(uint32_t word, Scratch& scratch, Line& line);
void DecodeGoto24(uint32_t word, Scratch& scratch, Line& line);
void DecodeLoad24(uint32_t word, Scratch& scratch, Line& line);
void DecodeCall24(uint32_t word, Scratch& scratch, Line& line);

// CAU arithmetic (G 6, 38) and loads and stores (G 7).
void DecodeCauArithmetic(uint32_t word, Scratch& scratch, Line& line);
void DecodeCauLoadStore(uint32_t word, Scratch& scratch, Line& line);

// DAU forms A, B, C, D and the special functions (G 8 to 31).
void DecodeDauA(uint32_t word, Scratch& scratch, Line& line);
void DecodeDauB(uint32_t word, Scratch& scratch, Line& line);
void DecodeDauC(uint32_t word, Scratch& scratch, Line& line);
void DecodeDauD(uint32_t word, Scratch& scratch, Line& line);
void DecodeDauSpecial(uint32_t word, Scratch& scratch, Line& line);

}  // namespace talvor::decoder::detail
