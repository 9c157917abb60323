// Whole-file reads and writes with a message on failure.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

// strerror(errno) must run right after the failing call, before other library calls can change
// errno.
void set_error(std::string* error, const std::string& what, const std::string& path) {
    if (error != nullptr) *error = what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        set_error(error, "cannot create", path);
        return false;
    }
    // An empty span may carry no buffer at all; there is nothing to write then.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (!written) set_error(error, "cannot write", path);
    // A failing close can still lose buffered data.
    if (std::fclose(file) != 0 && written) {
        set_error(error, "cannot write", path);
        return false;
    }
    return written;
}

// The text goes out byte for byte; the "wb" mode does no newline translation.
bool write_file(const std::string& path, std::string_view text, std::string* error) {
    return write_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                      error);
}

std::optional<std::vector<uint8_t>> read_file(const std::string& path, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        set_error(error, "cannot open", path);
        return std::nullopt;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[8192];
    std::size_t got;
    // fread returns 0 both at end of file and on error, and ferror tells the two apart afterwards.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        set_error(error, "cannot read", path);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace talvor::formats
