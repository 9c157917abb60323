#pragma once
// --from and --to: where an export of several data files starts and ends,
// by data file or by row, and the rows of each file that it reads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rondel/export/recording_files.h"

namespace talvor::rondel {

// A row number (counted from 0 at the first row of the first data file),
// or a data file: its first row for --from, its last for --to.
struct RowBound {
    bool is_file = false;
    uint64_t row = 0;
    std::string file;
};

// A bound from its text: a decimal number is a row, anything else a file.
std::optional<RowBound> ParseRowBound(const std::string& text, std::string* error);

// The rows of one data file an export reads.
struct RowSpan {
    std::string path;
    uint64_t skip = 0;  // rows of the file before the span
    uint64_t rows = 0;
    uint64_t first_index = 0;  // the number of its first row in the recording
};

// The spans from `from` through `to` (both included; unset: the first and
// the last row). Nothing, with the reason, for a file not among the pieces,
// a row past the end, or an end before the start.
std::optional<std::vector<RowSpan>> SpansOf(const std::vector<DataPiece>& pieces,
                                            const std::optional<RowBound>& from,
                                            const std::optional<RowBound>& to, std::string* error);

}  // namespace talvor::rondel
