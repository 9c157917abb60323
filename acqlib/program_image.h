#pragma once
// The acquisition DSP program as the KV memory image the library downloads.
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvor::zelkan {

inline constexpr size_t kImageBytes = 1328;
inline constexpr uint32_t kSectionBytes = 1308;

// The image's 32-bit words, from the magic to the count after the end mark.
std::span<const uint32_t> ProgramImage();
// False when this build could not assemble the program (the image is then
// empty and ZELKAN_Init refuses to run).
bool ProgramAvailable();

}  // namespace talvor::zelkan
