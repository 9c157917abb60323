#pragma once
// The files a run writes: whole files replaced in one step (report, header),
// and the temporary data file that grows per block and is renamed to its
// final name without ever replacing an existing file.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "rondel/settings.h"

namespace talvor::rondel {

inline constexpr char kTempDataFile[] = "RONDEL.TMP";
inline constexpr char kSingleDataFile[] = "RONDEL.OUT";

enum class FileResult { kOk, kOpenFailed, kWriteFailed, kCommitFailed, kCloseFailed };

// Writes `data` as the whole of `path`. The data goes to a side file first
// and replaces `path` only once it is complete, so a failure never leaves a
// half-written file behind.
FileResult WriteWholeFile(const std::string& path, std::string_view data);

// Appends one block to the temporary data file (created anew when `first`,
// with mode 0666 less the umask), committed to disk before it is closed.
FileResult AppendBlock(const std::string& path, bool first, std::string_view data);

// Renames `from` to `to` only when `to` does not exist yet.
bool RenameNoReplace(const std::string& from, const std::string& to);

// Final name of a completed data file; empty for OutputFileMode NONE.
std::string FinalDataFileName(OutputFileMode mode, uint32_t seq_start, uint32_t file_counter,
                              std::time_t now);

}  // namespace talvor::rondel
