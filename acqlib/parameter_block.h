#pragma once
// The parameter block the acquisition program reads at DSP address 0x100,
// built on the host exactly as it is downloaded.
#include <array>
#include <cstdint>

namespace talvor::zelkan {

inline constexpr uint32_t kParameterAddress = 0x100;
inline constexpr uint32_t kParameterBytes = 1052;
inline constexpr uint32_t kRingAddress = 0x11C;
inline constexpr int kRingEntries = 64;
inline constexpr uint32_t kRingEntryBytes = 16;
inline constexpr uint32_t kBufferBase = 0x1000;
// DSP addresses are 24 bits: both buffers must end at or below this.
inline constexpr uint64_t kDspMemoryEnd = 0x1000000;
inline constexpr int kAdChannels = 64;

// Byte offsets of the fields inside the block.
inline constexpr uint32_t kScaleOffset = 0x00;
inline constexpr uint32_t kCoeffOffset = 0x04;
inline constexpr uint32_t kCountOffset = 0x08;
inline constexpr uint32_t kBuffer1StartOffset = 0x0C;
inline constexpr uint32_t kBuffer1EndOffset = 0x10;
inline constexpr uint32_t kBuffer2StartOffset = 0x14;
inline constexpr uint32_t kBuffer2EndOffset = 0x18;
inline constexpr uint32_t kRingOffset = 0x1C;

using ParameterBlock = std::array<uint8_t, kParameterBytes>;

struct AcquisitionSetup {
    int32_t channels = 0;
    int32_t points_per_channel = 0;
    int32_t count = 0;  // oversampling count minus one
    float coeff = 0;
    float scale = 0;
    const int32_t* channel_list = nullptr;
};

// False, leaving *block untouched, when the setup cannot run on the board:
// channels outside 1..64, a null list or a number outside 0..63, no points,
// a negative count, or buffers reaching past DSP memory.
bool BuildParameterBlock(const AcquisitionSetup& setup, ParameterBlock* block);

uint32_t BlockWord(const ParameterBlock& block, uint32_t offset);

}  // namespace talvor::zelkan
