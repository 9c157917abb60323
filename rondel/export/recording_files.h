#pragma once
// The data files of a recording: found beside its header and put in
// recording order, and the gaps between files that do not follow one
// another.
//
// rondel and scope name a finished data file after the header (RONDEL.OUT
// beside RONDEL.HDR, SCOPE.OUT beside SCOPE.HDR) when they write one file a
// run, else with eight upper-case hexadecimal digits: a file counter that
// goes up by one per file, or the time in seconds since 1970 when the file
// was finished. The file being filled is RONDEL.TMP or SCOPE.TMP.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rondel/export/header_reader.h"

namespace talvor::rondel {

// The number in a data file's name "XXXXXXXX.OUT" (without its directory).
std::optional<uint32_t> DataFileNumber(std::string_view name);

// Numbered names from this one on are taken as times (2000-01-01 and later);
// a file counter does not reach it.
inline constexpr uint32_t kFirstTimeName = 946684800;

struct RecordingFiles {
    std::vector<std::string> data;   // paths, in recording order
    std::string unfinished;          // the temporary file when it holds rows, else empty
    std::vector<std::string> notes;  // files passed over, and why
};

// The data files beside `header_path` that belong to it: the single file
// named after the header, or every numbered file in the order of their
// numbers. Files of another size than the header's data files are passed
// over (with a note). Nothing, with the reason, when there are none or the
// naming is ambiguous.
std::optional<RecordingFiles> FindRecordingFiles(const std::string& header_path,
                                                 const AcquisitionHeader& header,
                                                 std::string* error);

// One data file as exported: its path and the rows it holds.
struct DataPiece {
    std::string path;
    uint64_t rows = 0;
};

// A line for each place where a file does not follow the one before it in
// the recording: numbers that skip, times further apart than one file lasts,
// files out of order, or a short file before the last.
std::vector<std::string> FindGaps(const std::vector<DataPiece>& pieces,
                                  const AcquisitionHeader& header);

}  // namespace talvor::rondel
