#pragma once
// Reads the acquisition header (RONDEL.HDR, SCOPE.HDR) and turns a data file
// that it describes into CSV text.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::rondel {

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
};

// Nothing, with the reason in *error, when the bytes are not a header.
std::optional<AcquisitionHeader> ParseHeader(std::string_view bytes, std::string* error);

// One line of column names, then one line per row: the row's time in seconds
// and its samples. False, with the reason, when the data does not fit the
// header.
bool WriteCsv(const AcquisitionHeader& header, std::string_view data, std::ostream& out,
              std::string* error);

}  // namespace talvor::rondel
