/*
 * Turns raw rows of little-endian 16-bit samples into CSV text or a PCM WAV stream. CopyRows reads
 * whole chunks of rows, decodes every channel of each row and hands it to a RowWriter with its
 * recording-wide index; ExportRows wraps this in Begin and End. CsvWriter and WavWriter each take
 * only their selected columns from the full row. WavWriter::Begin narrows the data size to 32 bits
 * and rounds the rate, so Problem must report nothing for those rows first.
 */
#include "rondel/export/sample_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace talvor::rondel {
namespace {

// This bounds memory: 64 channels need a buffer of 4096 * 128 bytes = 512 KiB.
constexpr uint64_t kRowsPerChunk = 4096;

// Titles go into CSV column names: keep them to one field.
std::string CsvField(const std::string& text) {
    // A title with a comma, quote or line break is quoted, with each quote doubled, so a"b becomes
    // "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

// The low byte goes first, as WAV stores integers.
void PutLe16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void PutLe32(std::string& out, uint32_t v) {
    PutLe16(out, static_cast<uint16_t>(v & 0xFFFF));
    PutLe16(out, static_cast<uint16_t>(v >> 16));
}

constexpr uint64_t kWavHeaderBytes = 44;

// Rounds to the nearest hertz, so 999.6 Hz is written as 1000 Hz.
uint32_t WavRate(const AcquisitionHeader& header) {
    return static_cast<uint32_t>(std::llround(header.sampling_rate));
}

}  // namespace

std::string ChannelName(const AcquisitionHeader& header, int column) {
    char number[16];
    // Pads to at least two digits, so channel 7 titled Temp gives "07 Temp".
    std::snprintf(number, sizeof number, "%02d ", header.numbers[column]);
    return std::string(number).append(header.titles[column]);
}

bool ExportRows(std::istream& data, const AcquisitionHeader& header, uint64_t rows,
                RowWriter& writer, std::string* error) {
    writer.Begin(rows);
    // End runs only when every row was copied, so a failed copy leaves the writer unfinished.
    return CopyRows(data, header, 0, rows, writer, error) && writer.End(error);
}

bool CopyRows(std::istream& data, const AcquisitionHeader& header, uint64_t first_index,
              uint64_t rows, RowWriter& writer, std::string* error) {
    const size_t channels = static_cast<size_t>(header.channels);
    const size_t row_bytes = channels * 2;
    std::vector<char> bytes(kRowsPerChunk * row_bytes);
    std::vector<int16_t> row(channels);
    uint64_t index = 0;
    while (index < rows) {
        // The last chunk is shorter: 10000 rows are read as 4096, 4096 and 1808.
        const uint64_t chunk = std::min<uint64_t>(kRowsPerChunk, rows - index);
        const std::streamsize want = static_cast<std::streamsize>(chunk * row_bytes);
        // A short read fails the whole chunk, so the reported count covers only rows already
        // passed to the writer.
        if (!data.read(bytes.data(), want)) {
            *error =
                "the data file ended or could not be read after " + std::to_string(index) + " rows";
            return false;
        }
        for (uint64_t r = 0; r < chunk; ++r) {
            const char* at = bytes.data() + r * row_bytes;
            for (size_t c = 0; c < channels; ++c) {
                // The two bytes, low first, form an unsigned value that the cast reinterprets: FF
                // 7F gives 32767 and 00 80 gives -32768.
                row[c] = static_cast<int16_t>(static_cast<uint8_t>(at[2 * c]) |
                                              (static_cast<uint8_t>(at[2 * c + 1]) << 8));
            }
            writer.Row(first_index + index + r, row.data());
        }
        index += chunk;
    }
    return true;
}

CsvWriter::CsvWriter(const AcquisitionHeader& header, std::vector<int> columns, std::ostream& out,
                     SampleScale scale)
    : header_(header), columns_(std::move(columns)), out_(out), scale_(scale) {}

void CsvWriter::Begin(uint64_t) {
    std::string line = "time_s";
    for (int c : columns_) {
        line += ',';
        line += CsvField(ChannelName(header_, c));
    }
    line += '\n';
    out_ << line;
}

void CsvWriter::Row(uint64_t index, const int16_t* samples) {
    char text[32];
    std::snprintf(
        text, sizeof text, "%.6f",
        header_.sampling_rate > 0 ? static_cast<double>(index) / header_.sampling_rate : 0.0);
    line_ = text;
    for (int c : columns_) {
        line_ += ',';
        if (scale_.scaled) {
            char value[32];
            // Adding 0.0 turns -0.0 into +0.0, which happens when a zero count meets a negative
            // factor.
            const double scaled = samples[c] * scale_.factor + 0.0;  // no "-0"
            const auto end = std::to_chars(value, value + sizeof value, scaled).ptr;
            line_.append(value, end);
        } else {
            line_ += std::to_string(samples[c]);
        }
    }
    line_ += '\n';
    out_ << line_;
}

WavWriter::WavWriter(const AcquisitionHeader& header, std::vector<int> columns, std::ostream& out)
    : header_(header), columns_(std::move(columns)), out_(out) {}

std::string WavWriter::Problem(const AcquisitionHeader& header, size_t columns, uint64_t rows) {
    // The negated test also rejects a NaN rate, and 0.5 Hz is the lowest rate that rounds to 1 Hz.
    // The second test keeps bytes per second (rate * channels * 2) below 4e9 so they fit the
    // 32-bit field.
    if (!(header.sampling_rate >= 0.5) ||
        header.sampling_rate * static_cast<double>(columns) * 2 > 4.0e9) {
        return "a WAV file needs a sampling rate of 1 Hz or more, and less than 4 GB a "
               "second; the header gives " +
               std::to_string(header.sampling_rate) + " Hz";
    }
    const uint64_t data_bytes = rows * columns * 2;
    // The RIFF size field holds the data plus 36 header bytes, so the data may be at most 2^32 - 1
    // - 36 bytes.
    if (data_bytes + kWavHeaderBytes - 8 > std::numeric_limits<uint32_t>::max()) {
        return "the selected samples (" + std::to_string(data_bytes) +
               " bytes) do not fit in one WAV file (4 GiB); select fewer channels";
    }
    return "";
}

void WavWriter::Begin(uint64_t rows) {
    const uint16_t channels = static_cast<uint16_t>(columns_.size());
    const uint32_t rate = WavRate(header_);
    // The cast keeps the full value only when Problem reported nothing for these rows.
    const uint32_t data_bytes = static_cast<uint32_t>(rows * channels * 2);
    std::string head = "RIFF";
    // The RIFF size counts everything after its own eight bytes: 36 header bytes plus the data.
    PutLe32(head, static_cast<uint32_t>(kWavHeaderBytes - 8) + data_bytes);
    head += "WAVEfmt ";
    PutLe32(head, 16);
    PutLe16(head, 1);  // PCM
    PutLe16(head, channels);
    PutLe32(head, rate);
    PutLe32(head, rate * channels * 2u);                 // bytes a second
    PutLe16(head, static_cast<uint16_t>(channels * 2));  // bytes a frame
    PutLe16(head, 16);                                   // bits a sample
    head += "data";
    PutLe32(head, data_bytes);
    out_ << head;
}

void WavWriter::Row(uint64_t, const int16_t* samples) {
    frame_.clear();
    // The cast keeps the two's-complement bits, so -1 is written as FF FF.
    for (int c : columns_) PutLe16(frame_, static_cast<uint16_t>(samples[c]));
    out_ << frame_;
}

}  // namespace talvor::rondel
