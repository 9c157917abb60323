/*
 * Turns acquisition rows into a sigrok session zip written through ZipWriter. Problem should be
 * asked first. It rejects rates that do not round to at least 1 Hz, and sizes past the zip limits.
 * It uses the same Metadata text and member names that Begin later writes. Begin adds the version
 * and metadata members whole and reserves one member of rows*4 bytes per selected column. Row
 * converts each sample to float32 and buffers it per column, Flush appends those buffers to their
 * members, and End flushes the rest and finishes the archive; the first error stops further work
 * and is reported by End.
 */
#include "rondel/export/sigrok_session.h"

#include <bit>
#include <cmath>

namespace talvor::rondel {
namespace {

// Samples per channel gathered before they are written: 64 KiB a channel.
constexpr size_t kPendingSamples = 16384;

// Rounds to nearest, so 999.6 Hz becomes 1000; the 0.5 lower bound in Problem keeps the result at
// 1 or more.
uint64_t WholeHertz(const AcquisitionHeader& header) {
    return static_cast<uint64_t>(std::llround(header.sampling_rate));
}

// A value in the metadata's key file: one line, backslashes escaped.
std::string KeyFileValue(const std::string& text) {
    // Control characters become spaces so a value cannot break the key file's one-line form;
    // trailing spaces are then dropped, so "A\n" gives "A".
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Column 0 gives "analog-1-1-1", column 2 gives "analog-1-3-1".
std::string MemberName(size_t column) {
    // Device 1, analog channels numbered from 1 (no logic channels come
    // first), the whole recording in chunk 1.
    return "analog-1-" + std::to_string(column + 1) + "-1";
}

}  // namespace

SigrokSessionWriter::SigrokSessionWriter(const AcquisitionHeader& header, std::vector<int> columns,
                                         std::ostream& out, SampleScale scale, std::time_t when)
    : header_(header), columns_(std::move(columns)), scale_(scale), zip_(out, when) {}

std::string SigrokSessionWriter::Problem(const AcquisitionHeader& header,
                                         const std::vector<int>& columns, uint64_t rows) {
    // The negated comparison also rejects NaN; 0.5 is the smallest rate that rounds to 1 Hz.
    if (!(header.sampling_rate >= 0.5) || header.sampling_rate > 1e15) {
        return "a session file needs a sampling rate of 1 Hz or more (it holds whole hertz); "
               "the header gives " +
               std::to_string(header.sampling_rate) + " Hz";
    }
    // Sizes in the order Begin creates members: "version" (1 byte), "metadata", then one per
    // column.
    std::vector<uint64_t> sizes = {1, Metadata(header, columns).size()};
    size_t names = std::string("version").size() + std::string("metadata").size();
    for (size_t c = 0; c < columns.size(); ++c) {
        // rows*4 would overflow for rows above 2^61, so such counts become 2^63, which
        // ZipWriter::Problem reports as too large for one member.
        sizes.push_back(rows > (uint64_t{1} << 61) ? uint64_t{1} << 63 : rows * 4);
        names += MemberName(c).size();
    }
    return ZipWriter::Problem(sizes, names);
}

std::string SigrokSessionWriter::Metadata(const AcquisitionHeader& header,
                                          const std::vector<int>& columns) {
    // The file format of sigrok 0.5 (version 2).
    std::string text = "[global]\nsigrok version=0.5.2\n\n[device 1]\n";
    text += "samplerate=" + std::to_string(WholeHertz(header)) + " Hz\n";
    text += "total analog=" + std::to_string(columns.size()) + "\n";
    for (size_t c = 0; c < columns.size(); ++c) {
        text += "analog" + std::to_string(c + 1) + "=" +
                KeyFileValue(ChannelName(header, columns[c])) + "\n";
    }
    return text;
}

// If either small member fails, members_ and pending_ stay empty; Row then returns on error_
// before indexing them.
void SigrokSessionWriter::Begin(uint64_t rows) {
    if (!zip_.Add("version", "2", &error_) ||
        !zip_.Add("metadata", Metadata(header_, columns_), &error_)) {
        return;
    }
    // Four bytes per row because each sample becomes a float32; Finish fails unless exactly that
    // many bytes reach each member.
    for (size_t c = 0; c < columns_.size(); ++c)
        members_.push_back(zip_.Reserve(MemberName(c), rows * 4));
    pending_.assign(columns_.size(), {});
    for (std::string& p : pending_) p.reserve(kPendingSamples * 4);
}

// The row index is unused: rows are appended in call order.
void SigrokSessionWriter::Row(uint64_t, const int16_t* samples) {
    if (!error_.empty()) return;
    for (size_t c = 0; c < columns_.size(); ++c) {
        // The row is indexed by the column number, not by c, so columns_ picks which entries of
        // each row are exported.
        const double value = scale_.scaled ? samples[columns_[c]] * scale_.factor
                                           : static_cast<double>(samples[columns_[c]]);
        // Shifting the bits out lowest byte first gives little-endian float32 whatever the host.
        const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(value));
        std::string& p = pending_[c];
        for (int b = 0; b < 4; ++b) p += static_cast<char>((bits >> (8 * b)) & 0xFF);
    }
    // Every column grows by 4 bytes per row, so column 0's size stands for all; this flushes every
    // 16384 rows, and a failed Flush leaves its error in error_.
    if (pending_[0].size() >= kPendingSamples * 4) Flush();
}

bool SigrokSessionWriter::Flush() {
    // Stops at the first failed append; error_ then blocks every later Row and End's Finish.
    for (size_t c = 0; c < pending_.size() && error_.empty(); ++c) {
        zip_.Append(members_[c], pending_[c], &error_);
        pending_[c].clear();
    }
    return error_.empty();
}

bool SigrokSessionWriter::End(std::string* error) {
    // The last partial buffers must be written before Finish writes the headers and directory.
    if (error_.empty() && Flush()) zip_.Finish(&error_);
    // `error` is left untouched on success.
    if (!error_.empty()) *error = error_;
    return error_.empty();
}

}  // namespace talvor::rondel
