// The untruncated line of a word, for the entry points.
#pragma once

#include <cstdint>

#include "line.h"

namespace talvor::decoder::detail {

void DecodeLine(uint32_t word, Line& line);

}  // namespace talvor::decoder::detail
