#pragma once
// Before a run touches any file: the files already in the directory that
// the run would overwrite, fail to rename onto, or misdescribe with a new
// header.

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "rondel/header_file.h"
#include "rondel/settings.h"

namespace talvor::rondel {

// The first file in the way, named, with what to do about it; nothing when
// the way is clear. `now` is the clock TIME mode names its files by.
std::optional<std::string> FileInTheWay(const Settings& settings, const HeaderImage& header,
                                        std::time_t now, const std::filesystem::path& dir = ".");

}  // namespace talvor::rondel
