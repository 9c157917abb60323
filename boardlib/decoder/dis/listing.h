// Listing lines in the assembler listing's layout: a record heading, then
// "  AAAAAA:[WWWWWWWW] text" per word.
#pragma once

#include <cstdint>
#include <cstdio>

#include "kv_image.h"

namespace talvor::dis {

// One word line; `address` is the word's DSP byte address.
void WriteWordLine(std::FILE* out, uint32_t address, uint32_t word);

// The heading, one line per word and a closing blank line.
void WriteRecord(std::FILE* out, const KvRecord& record);

}  // namespace talvor::dis
