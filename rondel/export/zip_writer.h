#pragma once
// A zip archive of stored (uncompressed) members, as a sigrok session file
// needs. Every member's size is known before its data, so members can be
// laid out first and filled later in any interleaving, each from its start
// to its end; the CRC-32 of each is computed on the way and put into its
// header at the end. The output must be seekable (a file, not a pipe).
// Without the zip64 extension: members and the archive stay below 4 GiB.

#include <cstdint>
#include <ctime>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::rondel {

// CRC-32 (the polynomial zip uses) of `data`, continuing from `crc`.
uint32_t Crc32(std::string_view data, uint32_t crc = 0);

class ZipWriter {
  public:
    // The members get `when` as their modification time.
    ZipWriter(std::ostream& out, std::time_t when);

    // Why an archive of members of these sizes and names cannot be written
    // without zip64, or an empty text when it can.
    static std::string Problem(const std::vector<uint64_t>& sizes, size_t name_bytes);

    // A member of `size` bytes, placed after the ones before; its number.
    size_t Reserve(const std::string& name, uint64_t size);
    // Appends to member `index`, after what was appended to it before.
    bool Append(size_t index, std::string_view data, std::string* error);
    // A whole member at once.
    bool Add(const std::string& name, std::string_view data, std::string* error);
    // Checks that every member is full, fills in the CRCs and writes the
    // central directory. Nothing more may be added.
    bool Finish(std::string* error);

  private:
    struct Member {
        std::string name;
        uint64_t size = 0;
        uint64_t header_offset = 0;
        uint64_t written = 0;
        uint32_t crc = 0;
    };
    std::string LocalHeader(const Member& m) const;
    std::string CentralEntry(const Member& m) const;
    bool Seek(uint64_t offset, std::string* error);

    std::ostream& out_;
    uint16_t dos_time_ = 0;
    uint16_t dos_date_ = 0;
    std::vector<Member> members_;
    uint64_t end_ = 0;  // where the next reserved member goes
    bool finished_ = false;
};

}  // namespace talvor::rondel
