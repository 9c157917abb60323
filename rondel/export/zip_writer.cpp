/*
 * Writes a zip of stored members to a seekable stream, laying members out before their data is
 * known. Reserve fixes each member's place at end_. Append seeks to the member's next unwritten
 * byte, writes there and extends its running CRC-32. Finish goes back to write each local header,
 * then writes the central directory and end record after the last member. Add is Reserve plus one
 * Append; Problem lets callers check beforehand that sizes, offsets and counts fit the 32- and
 * 16-bit header fields.
 */
#include "rondel/export/zip_writer.h"

#include <array>
#include <limits>

namespace talvor::rondel {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
// Fixed parts of the local header and central entry, not counting the name; no extra field or
// comment is ever written.
constexpr uint64_t kLocalFixedBytes = 30;
constexpr uint64_t kCentralFixedBytes = 46;
constexpr uint64_t kEndBytes = 22;
constexpr uint16_t kVersionNeeded = 10;   // 1.0: stored members
constexpr uint16_t kMadeByUnix = 0x031E;  // Unix, zip 3.0
// Unix mode bits sit in the high half of the external attributes; octal 0100644 is a regular file
// with mode 0644.
constexpr uint32_t kRegularFile0644 = 0100644u << 16;
// The largest value a 32-bit size or offset field can hold.
constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();

// Table for the reflected polynomial, one entry per byte value, each from eight shift-and-xor
// steps.
std::array<uint32_t, 256> CrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Little-endian, as zip fields are.
void Put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

// The value is inverted on entry and exit, so a result passed back as `crc` continues over the
// next piece: Crc32("b", Crc32("a")) equals Crc32("ab").
uint32_t Crc32(std::string_view data, uint32_t crc) {
    static const std::array<uint32_t, 256> table = CrcTable();
    crc = ~crc;
    for (char ch : data) crc = table[(crc ^ static_cast<uint8_t>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

ZipWriter::ZipWriter(std::ostream& out, std::time_t when) : out_(out) {
    std::tm t{};
    localtime_r(&when, &t);
    // tm_year counts from 1900, so 80 is 1980; earlier times become midnight on the first day of
    // 1980.
    if (t.tm_year < 80) {  // DOS dates start in 1980
        t = std::tm{};
        t.tm_mday = 1;
        t.tm_year = 80;
    }
    // Hours in 5 bits, minutes in 6, seconds halved into 5, so 31 seconds are stored as 15.
    dos_time_ = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    // Years since 1980 in the top 7 bits, month 1 to 12 in 4 bits, day in 5 bits.
    dos_date_ = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

std::string ZipWriter::Problem(const std::vector<uint64_t>& sizes, size_t name_bytes) {
    // Each member costs a local header and a central entry, and its name appears in both, hence
    // the doubled name bytes; the end record counts once.
    uint64_t total = kEndBytes + (kLocalFixedBytes + kCentralFixedBytes) * sizes.size() +
                     2 * static_cast<uint64_t>(name_bytes);
    for (uint64_t size : sizes) {
        // Each member's own size must fit its 32-bit field.
        if (size > kLimit) {
            return "one channel would take " + std::to_string(size) +
                   " bytes, more than a session file member can hold (4 GiB)";
        }
        total += size;
    }
    // The member counts in the end record are 16-bit.
    if (sizes.size() >= 0xFFFF) return "too many members for one session file";
    // The total bounds every offset, the central directory's included, so those fit their 32-bit
    // fields too.
    if (total > kLimit) {
        return "the session file would take " + std::to_string(total) +
               " bytes, more than one can hold (4 GiB); select fewer channels or rows";
    }
    return "";
}

std::string ZipWriter::LocalHeader(const Member& m) const {
    std::string h;
    Put32(h, kLocalSignature);
    Put16(h, kVersionNeeded);
    Put16(h, 0);  // flags
    Put16(h, 0);  // stored
    Put16(h, dos_time_);
    Put16(h, dos_date_);
    Put32(h, m.crc);
    // Stored members have equal compressed and uncompressed sizes; Problem keeps them within 32
    // bits.
    Put32(h, static_cast<uint32_t>(m.size));  // compressed
    Put32(h, static_cast<uint32_t>(m.size));  // uncompressed
    Put16(h, static_cast<uint16_t>(m.name.size()));
    Put16(h, 0);  // extra field
    h += m.name;
    return h;
}

std::string ZipWriter::CentralEntry(const Member& m) const {
    std::string h;
    Put32(h, kCentralSignature);
    Put16(h, kMadeByUnix);
    Put16(h, kVersionNeeded);
    // Flags and method (stored), as in the local header.
    Put16(h, 0);
    Put16(h, 0);
    Put16(h, dos_time_);
    Put16(h, dos_date_);
    Put32(h, m.crc);
    Put32(h, static_cast<uint32_t>(m.size));
    Put32(h, static_cast<uint32_t>(m.size));
    Put16(h, static_cast<uint16_t>(m.name.size()));
    Put16(h, 0);  // extra field
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk
    Put16(h, 0);  // internal attributes
    Put32(h, kRegularFile0644);
    // Where the member's local header starts, so readers can reach it from the directory.
    Put32(h, static_cast<uint32_t>(m.header_offset));
    h += m.name;
    return h;
}

bool ZipWriter::Seek(uint64_t offset, std::string* error) {
    // Fails on streams that cannot seek, such as pipes.
    if (!out_.seekp(static_cast<std::streamoff>(offset))) {
        *error =
            "the output cannot be written out of order (a session file needs a file, not a pipe)";
        return false;
    }
    return true;
}

size_t ZipWriter::Reserve(const std::string& name, uint64_t size) {
    // The local header goes at end_ and the data right after header and name; nothing is written
    // yet.
    members_.push_back({name, size, end_, 0, 0});
    // A first member "version" of 1 byte at 0 moves end_ to 30 + 7 + 1 = 38.
    end_ += kLocalFixedBytes + name.size() + size;
    return members_.size() - 1;
}

bool ZipWriter::Append(size_t index, std::string_view data, std::string* error) {
    Member& m = members_.at(index);
    // written never exceeds size, so the subtraction cannot wrap; writes past the reservation or
    // after Finish are refused.
    if (finished_ || data.size() > m.size - m.written) {
        *error = "more data than reserved for " + m.name;
        return false;
    }
    // Data start plus bytes written so far, so interleaved appends to different members each
    // continue where they stopped.
    if (!Seek(m.header_offset + kLocalFixedBytes + m.name.size() + m.written, error)) return false;
    out_.write(data.data(), static_cast<std::streamsize>(data.size()));
    // The CRC and count advance even on a failed write; the stream check below reports that
    // failure.
    m.crc = Crc32(data, m.crc);
    m.written += data.size();
    if (!out_) {
        *error = "cannot write the session file";
        return false;
    }
    return true;
}

bool ZipWriter::Add(const std::string& name, std::string_view data, std::string* error) {
    const size_t index = Reserve(name, data.size());
    // An empty member needs no Append; Finish still writes its header.
    return data.empty() || Append(index, data, error);
}

bool ZipWriter::Finish(std::string* error) {
    if (finished_) return true;
    // Set before any check, so even a failed Finish blocks later Appends and a second call returns
    // true.
    finished_ = true;
    std::string central;
    for (const Member& m : members_) {
        if (m.written != m.size) {
            *error = m.name + " holds " + std::to_string(m.written) + " of its " +
                     std::to_string(m.size) + " bytes";
            return false;
        }
        // The headers go in last, when the CRCs are known.
        if (!Seek(m.header_offset, error)) return false;
        // Fills the 30 + name bytes left before the data.
        out_ << LocalHeader(m);
        central += CentralEntry(m);
    }
    std::string end;
    Put32(end, kEndSignature);
    Put16(end, 0);  // this disk
    Put16(end, 0);  // the disk with the central directory
    Put16(end, static_cast<uint16_t>(members_.size()));
    Put16(end, static_cast<uint16_t>(members_.size()));
    Put32(end, static_cast<uint32_t>(central.size()));
    // The directory starts at end_, right after the last reserved member, whatever order the data
    // came in.
    Put32(end, static_cast<uint32_t>(end_));
    Put16(end, 0);  // comment
    // Writing the local headers left the stream inside the file, so it must return to end_.
    if (!Seek(end_, error)) return false;
    out_ << central << end;
    if (!out_) {
        *error = "cannot write the session file";
        return false;
    }
    return true;
}

}  // namespace talvor::rondel
