/*
 * Turns --from and --to bounds into read spans over a sequence of exported pieces. ParseRowBound
 * decides whether a text names a row or a file. SpansOf numbers all rows across the pieces in
 * order, resolves each bound to one of those numbers and checks the pair. It then clips the
 * resulting range against each piece to get that piece's skip and row count.
 */
#include "rondel/export/row_range.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace talvor::rondel {
namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Device and inode are compared, so two spellings of a path to one file match. A path that cannot
// be stat'ed never matches.
bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The piece a bound names: by its name alone, or as the same file.
std::optional<size_t> PieceOf(const std::vector<DataPiece>& pieces, const std::string& file) {
    // Three passes are tried in turn: the exact path, then the bare name when the bound has no
    // slash, then the same file on disk. The earliest pass decides, so a bare name shared by
    // pieces in two directories picks the earlier piece.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].path == file) return i;
    }
    if (file.find('/') == std::string::npos) {
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (BaseName(pieces[i].path) == file) return i;
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (SameFile(pieces[i].path, file)) return i;
    }
    return std::nullopt;
}

}  // namespace

std::optional<RowBound> ParseRowBound(const std::string& text, std::string* error) {
    if (text.empty()) {
        *error = "needs a row number or a data file";
        return std::nullopt;
    }
    // Only an all-digit text is a row, so "-1", "+5" and "12a" are taken as file names.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        RowBound bound;
        // Digits only reach here, so failure means a value beyond the largest uint64_t.
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bound.row);
        if (ec != std::errc() || end != text.data() + text.size()) {
            *error = "'" + text + "' is too large a row number";
            return std::nullopt;
        }
        return bound;
    }
    return RowBound{true, 0, text};
}

std::optional<std::vector<RowSpan>> SpansOf(const std::vector<DataPiece>& pieces,
                                            const std::optional<RowBound>& from,
                                            const std::optional<RowBound>& to, std::string* error) {
    // Each start is the sum of the earlier pieces' rows: pieces of 100, 50 and 100 rows start at
    // 0, 100 and 150.
    std::vector<uint64_t> starts;  // the number of each piece's first row
    uint64_t total = 0;
    for (const DataPiece& p : pieces) {
        starts.push_back(total);
        total += p.rows;
    }
    auto resolve = [&](const RowBound& bound, bool last,
                       const char* option) -> std::optional<uint64_t> {
        if (bound.is_file) {
            const auto i = PieceOf(pieces, bound.file);
            if (!i) {
                *error = std::string(option) + " " + bound.file +
                         " is not one of the data files exported";
                return std::nullopt;
            }
            // A file given as --to means its last row; the 50-row second piece above ends at 100 +
            // 50 - 1 = 149.
            return last ? starts[*i] + pieces[*i].rows - 1 : starts[*i];
        }
        if (bound.row >= total) {
            *error = std::string(option) + " " + std::to_string(bound.row) +
                     ": the data files hold " + std::to_string(total) + " rows, numbered 0 to " +
                     std::to_string(total - 1);
            return std::nullopt;
        }
        return bound.row;
    };
    uint64_t first = 0;
    uint64_t last = total - 1;
    if (from) {
        const auto row = resolve(*from, false, "--from");
        if (!row) return std::nullopt;
        first = *row;
    }
    if (to) {
        const auto row = resolve(*to, true, "--to");
        if (!row) return std::nullopt;
        last = *row;
    }
    if (last < first) {
        *error = "--to (row " + std::to_string(last) + ") comes before --from (row " +
                 std::to_string(first) + ")";
        return std::nullopt;
    }
    std::vector<RowSpan> spans;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // Each piece keeps the overlap of [first, last] with its own rows. With --from 120 and
        // --to 160 over the pieces above, the second piece gives skip 20, 30 rows and first index
        // 120, and the third gives skip 0, 11 rows and first index 150.
        const uint64_t begin = std::max(first, starts[i]);
        const uint64_t end = std::min(last + 1, starts[i] + pieces[i].rows);
        if (begin >= end) continue;
        spans.push_back({pieces[i].path, begin - starts[i], end - begin, begin});
    }
    return spans;
}

}  // namespace talvor::rondel
