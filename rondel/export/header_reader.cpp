#include "rondel/export/header_reader.h"

#include <bit>
#include <cstdio>

namespace talvor::rondel {
namespace {

constexpr size_t kHeaderSize = 1104;

uint32_t U32(std::string_view b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}
int32_t I32(std::string_view b, size_t at) {
    return static_cast<int32_t>(U32(b, at));
}
double F64(std::string_view b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return std::bit_cast<double>(v);
}
std::string CString(std::string_view b, size_t at, size_t size) {
    std::string_view field = b.substr(at, size);
    return std::string(field.substr(0, field.find('\0')));
}

// Titles go into CSV column names: keep them to one field.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::optional<AcquisitionHeader> ParseHeader(std::string_view b, std::string* error) {
    if (b.size() != kHeaderSize) {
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
    for (int i = 0; i < h.channels; ++i) {
        h.numbers.push_back(I32(b, 80 + 16 * i));
        h.titles.push_back(CString(b, 84 + 16 * i, 12));
    }
    return h;
}

bool WriteCsv(const AcquisitionHeader& h, std::string_view data, std::ostream& out,
              std::string* error) {
    const size_t row_bytes = static_cast<size_t>(h.channels) * 2;
    if (data.size() % row_bytes != 0) {
        *error =
            "the data file does not hold whole rows of " + std::to_string(h.channels) + " samples";
        return false;
    }
    out << "time_s";
    for (int i = 0; i < h.channels; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", h.numbers[i]);
        out << ',' << CsvField(std::string(number) + " " + h.titles[i]);
    }
    out << '\n';
    const size_t rows = data.size() / row_bytes;
    for (size_t r = 0; r < rows; ++r) {
        char time[32];
        std::snprintf(time, sizeof time, "%.6f",
                      h.sampling_rate > 0 ? static_cast<double>(r) / h.sampling_rate : 0.0);
        out << time;
        for (int c = 0; c < h.channels; ++c) {
            const size_t at = r * row_bytes + static_cast<size_t>(c) * 2;
            const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(data[at]) |
                                                   (static_cast<uint8_t>(data[at + 1]) << 8));
            out << ',' << v;
        }
        out << '\n';
    }
    return static_cast<bool>(out);
}

}  // namespace talvor::rondel
