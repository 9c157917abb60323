/*
 * Builds the downloadable parameter block from an acquisition setup and reads words back from it.
 * Words are stored least significant byte first by put_word and read the same way by BlockWord.
 * BuildParameterBlock checks the setup first and fills a local copy, assigning it only at the end,
 * so a rejected setup leaves the caller's block unchanged.
 */
#include "acqlib/parameter_block.h"

#include <cstring>

namespace talvor::zelkan {
namespace {

// Stores value least significant byte first; offset + 3 must lie inside the block.
void put_word(ParameterBlock& block, uint32_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) block[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t float_bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool setup_fits(const AcquisitionSetup& setup) {
    if (setup.channels < 1 || setup.channels > kRingEntries) return false;
    if (setup.channel_list == nullptr) return false;
    for (int i = 0; i < setup.channels; ++i) {
        if (setup.channel_list[i] < 0 || setup.channel_list[i] >= kAdChannels) return false;
    }
    // The program compares its counter with the count for equality, so a
    // negative count would never yield a sample.
    if (setup.points_per_channel < 1 || setup.count < 0) return false;
    // Computed in 64 bits so a large product cannot wrap. For example, 64 channels of 100000
    // points make 12,800,000 bytes per buffer, and two such buffers from 0x1000 pass 0x1000000, so
    // the setup is refused.
    const uint64_t buffer = uint64_t(setup.channels) * uint64_t(setup.points_per_channel) * 2;
    return kBufferBase + 2 * buffer <= kDspMemoryEnd;
}

}  // namespace

uint32_t BlockWord(const ParameterBlock& block, uint32_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | block[offset + i];
    return value;
}

bool BuildParameterBlock(const AcquisitionSetup& setup, ParameterBlock* block) {
    if (!setup_fits(setup)) return false;
    ParameterBlock built{};
    const uint32_t bytes = uint32_t(setup.channels) * uint32_t(setup.points_per_channel) * 2;
    put_word(built, kScaleOffset, float_bits(setup.scale));
    put_word(built, kCoeffOffset, float_bits(setup.coeff));
    put_word(built, kCountOffset, static_cast<uint32_t>(setup.count));
    put_word(built, kBuffer1StartOffset, kBufferBase);
    put_word(built, kBuffer1EndOffset, kBufferBase + bytes);
    put_word(built, kBuffer2StartOffset, kBufferBase + bytes);
    put_word(built, kBuffer2EndOffset, kBufferBase + 2 * bytes);
    // The channel written to obuf now is converted three conversions later,
    // so the ring starts three places into the list.
    const int n = setup.channels;
    for (int i = 0; i < n; ++i) {
        const uint32_t entry = kRingOffset + kRingEntryBytes * uint32_t(i);
        // For example, with the list {5, 2, 9, 0, 63}, entry 0 holds channel 0, entry 1 holds 63
        // and entry 2 holds 5.
        put_word(built, entry, static_cast<uint32_t>(setup.channel_list[(i + 3) % n]));
        const uint32_t next = i + 1 == n ? 0 : uint32_t(i + 1);
        // The last entry links back to entry 0, closing the ring.
        put_word(built, entry + 12, kRingAddress + kRingEntryBytes * next);
    }
    *block = built;
    return true;
}

}  // namespace talvor::zelkan
