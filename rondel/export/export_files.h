#pragma once
// The files of an export: inputs checked before they are read, and the
// output written through a temporary file that is renamed into place only
// when complete, never over an input and never over an existing file unless
// asked to.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace talvor::rondel {

struct InputFile {
    std::string name;
    uint64_t size = 0;
    dev_t device = 0;
    ino_t inode = 0;
};

// A regular file of at most `largest` bytes (the largest valid file of its
// kind); nothing, with the reason, for anything else.
std::optional<InputFile> CheckInput(const std::string& name, uint64_t largest, std::string* error);

// Reads the first `bytes` bytes of a checked input, no more.
bool ReadInput(const InputFile& input, uint64_t bytes, std::string* out, std::string* error);

// Writes `name` through `write`, which fills the stream and returns false,
// with the reason, when the export fails. The file appears only when
// everything was written; an existing file is replaced only with `replace`,
// and never when it is one of `inputs`.
bool WriteOutput(const std::string& name, bool replace, const std::vector<InputFile>& inputs,
                 const std::function<bool(std::ostream&, std::string*)>& write, std::string* error);

}  // namespace talvor::rondel
