// Instruction decoder: one 32-bit DSP instruction word to one line of the
// algebraic assembly notation. A pure function of the word; a word that does
// not decode gives the empty line. Safe to call from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace talvor::decoder {

// The longest line, e.g. "a0 = - a0 - (*r14++r19r = *r14++r19) * *r14++r19".
inline constexpr std::size_t kMaxLineLength = 48;
inline constexpr std::size_t kLineBufferSize = kMaxLineLength + 1;

// Writes the line of `word` into `out` (at least kLineBufferSize bytes),
// NUL-terminated, and returns its length.
std::size_t DecodeInto(uint32_t word, char* out);

// The line of `word`.
std::string Decode(uint32_t word);

}  // namespace talvor::decoder
