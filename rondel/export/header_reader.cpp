/*
 * Decodes the fixed-size acquisition header from raw bytes. Helpers read little-endian integers,
 * doubles and NUL-padded text at fixed offsets. ParseHeader fills an AcquisitionHeader from them,
 * then rejects a bad identification, channel count, sample width or samples per file.
 */
#include "rondel/export/header_reader.h"

#include <bit>

namespace talvor::rondel {
namespace {

// The loop starts at the highest byte and shifts each one up, so bytes 01 02 03 04 give
// 0x04030201.
uint32_t U32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}
int32_t I32(std::string_view b, size_t at) {
    return static_cast<int32_t>(U32(b, at));
}
// The eight bytes are reinterpreted bit for bit as a double, not converted as an integer value.
double F64(std::string_view b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return std::bit_cast<double>(v);
}
// Text in a fixed field ends at its first NUL, or at the field's end when there is none.
std::string CString(std::string_view b, size_t at, size_t size) {
    std::string_view field = b.substr(at, size);
    return std::string(field.substr(0, field.find('\0')));
}

}  // namespace

std::optional<AcquisitionHeader> ParseHeader(std::string_view b, std::string* error) {
    if (b.size() != kAcquisitionHeaderBytes) {
        *error = "a header file holds 1104 bytes";
        return std::nullopt;
    }
    AcquisitionHeader h;
    h.identification = CString(b, 0, 32);
    h.channels = I32(b, 32);
    h.samples_per_file = I32(b, 36);
    h.bytes_per_sample = I32(b, 40);
    h.sampling_rate = F64(b, 48);
    h.filter_coeff = F64(b, 64);
    h.filter_scale = F64(b, 72);
    if (h.identification.rfind("KV ", 0) != 0) {
        *error = "not an acquisition header (identification \"" + h.identification + "\")";
        return std::nullopt;
    }
    if (h.channels < 1 || h.channels > 64) {
        *error = "channel count " + std::to_string(h.channels) + " is not 1 to 64";
        return std::nullopt;
    }
    if (h.bytes_per_sample != 2) {
        *error = "only 2-byte samples are known";
        return std::nullopt;
    }
    if (h.samples_per_file < 1) {
        *error = "samples per file " + std::to_string(h.samples_per_file) + " is not positive";
        return std::nullopt;
    }
    // From offset 80, each channel has a 16-byte record: a 32-bit number, then a 12-byte title.
    // With at most 64 channels, the last record ends at 80 + 64 * 16 = 1104.
    for (int i = 0; i < h.channels; ++i) {
        h.numbers.push_back(I32(b, 80 + 16 * i));
        h.titles.push_back(CString(b, 84 + 16 * i, 12));
    }
    return h;
}

}  // namespace talvor::rondel
