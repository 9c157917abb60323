/*
 * Fills the fixed-size header image from the settings and derived values. An identifying text
 * comes first, then run-wide integers and doubles at fixed little-endian offsets, then a 16-byte
 * entry per channel from offset 80 holding a channel number and a title. Bytes not written stay
 * zero.
 */
#include "rondel/header_file.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace talvor::rondel {
namespace {

// Fields are little-endian whatever the host.
void PutU32(HeaderImage& h, size_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i) h[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutI32(HeaderImage& h, size_t offset, int32_t v) {
    PutU32(h, offset, static_cast<uint32_t>(v));
}
void PutDouble(HeaderImage& h, size_t offset, double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) h[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
}

constexpr size_t kIdSize = 32;
constexpr size_t kChannelTable = 80;
constexpr size_t kEntrySize = 16;
constexpr size_t kTitleSize = 12;

}  // namespace

HeaderImage BuildHeader(const Settings& s, const Derived& d) {
    HeaderImage h{};
    static constexpr char kId[] = "KV ZELKAN";
    // sizeof kId - 1 leaves out the terminating NUL; the zeroed image pads the rest of the 32-byte
    // field.
    std::memcpy(h.data(), kId, sizeof kId - 1);
    static_assert(sizeof kId <= kIdSize);
    PutI32(h, 32, d.channels);
    // Multiplied in 64 bits before narrowing to the 32-bit field.
    PutI32(h, 36, static_cast<int32_t>(int64_t{s.ch_buf_pts} * s.blocks));
    PutI32(h, 40, 2);
    PutI32(h, 44, 1);
    PutDouble(h, 48, d.true_sampling_rate);
    PutDouble(h, 56, 1.0);
    PutDouble(h, 64, s.filter_coeff);
    PutDouble(h, 72, d.filter_scale);
    // Titles at entry + 4 take at most 11 bytes, so with the zero fill each ends in a NUL within
    // its 12.
    for (size_t i = 0; i < s.channels.size() && i < kMaxChannels; ++i) {
        const size_t entry = kChannelTable + i * kEntrySize;
        PutI32(h, entry, s.channels[i].number);
        const std::string& title = s.channels[i].title;
        std::memcpy(&h[entry + 4], title.data(), std::min(title.size(), kTitleSize - 1));
    }
    return h;
}

}  // namespace talvor::rondel
