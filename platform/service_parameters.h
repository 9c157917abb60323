#pragma once
// The driver service's parameters file, its "Parameters" key: lines
// "Name = value" (values as C numbers: 0x280, 640), "#" comments, blank
// lines. The installer writes "BaseIo" and "BaseSel"; other names are kept
// for whoever reads them and ignored here.
#include <cstdint>
#include <string>

namespace talvor::platform {

inline constexpr uint32_t kDefaultBaseIo = 0x280;
inline constexpr uint32_t kDefaultBaseSel = 0x2A0;
// The driver formats the path into a buffer of this size, terminator included.
inline constexpr size_t kParametersPathBuffer = 256;

struct PortParameters {
    uint32_t base_io = kDefaultBaseIo;
    uint32_t base_sel = kDefaultBaseSel;
    // STATUS_SUCCESS, or why the file could not be read as a whole (then the
    // pair is the defaults): a missing file, a directory, a line that is not
    // "Name = number".
    uint32_t status = 0;
    std::string problem;  // the same in words, with the file's name
};

// A value missing from a readable file takes its default.
PortParameters read_port_parameters(const std::string& path);
// Writes the file whole (through a temporary file and a rename), mode 0644.
// False with the reason in error and errno set to its cause.
bool write_port_parameters(const std::string& path, uint32_t base_io, uint32_t base_sel,
                           std::string* error);

}  // namespace talvor::platform
