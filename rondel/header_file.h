#pragma once
// RONDEL.HDR: the 1104-byte header that describes every data file of a run.

#include <array>
#include <cstdint>

#include "rondel/derived.h"
#include "rondel/settings.h"

namespace talvor::rondel {

inline constexpr char kHeaderFile[] = "RONDEL.HDR";
inline constexpr size_t kHeaderSize = 1104;
using HeaderImage = std::array<uint8_t, kHeaderSize>;

HeaderImage BuildHeader(const Settings& settings, const Derived& derived);

}  // namespace talvor::rondel
