#pragma once
// Reads the acquisition header (RONDEL.HDR, SCOPE.HDR) that describes every
// data file of a run.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::rondel {

inline constexpr size_t kAcquisitionHeaderBytes = 1104;

struct AcquisitionHeader {
    std::string identification;
    int32_t channels = 0;
    int32_t samples_per_file = 0;  // per channel
    int32_t bytes_per_sample = 0;
    double sampling_rate = 0;
    double filter_coeff = 0;
    double filter_scale = 0;
    std::vector<int32_t> numbers;  // channel numbers in sample order
    std::vector<std::string> titles;

    // One row: a sample of every channel.
    uint64_t RowBytes() const { return static_cast<uint64_t>(channels) * 2; }
    // A data file of the run: samples_per_file rows, nothing else.
    uint64_t DataFileBytes() const { return static_cast<uint64_t>(samples_per_file) * RowBytes(); }
};

// Nothing, with the reason in *error, when the bytes are not a header.
std::optional<AcquisitionHeader> ParseHeader(std::string_view bytes, std::string* error);

}  // namespace talvor::rondel
