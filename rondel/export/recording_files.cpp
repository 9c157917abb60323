/*
 * Finds one recording's data files beside its header and reports where the exported files do not
 * follow one another. FindRecordingFiles derives the single-file and temporary names from the
 * header's stem and lists the header's directory once. It keeps regular files of exactly a data
 * file's size, or whole rows for the temporary file, and orders numbered files by number. FindGaps
 * walks the exported pieces and parses their names with DataFileNumber, which tells counters from
 * times, to describe skips, reversals and short files.
 */
#include "rondel/export/recording_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// %.3g keeps three significant digits, so 12.5 prints as 12.5 and 1234.5 prints as 1.23e+03.
std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", seconds);
    return text;
}

}  // namespace

// Upper case is required in both the digits and the extension, so "0000001A.OUT" gives 26 while
// "0000001a.OUT" and "0000001A.out" give nothing.
std::optional<uint32_t> DataFileNumber(std::string_view name) {
    if (name.size() != 12 || name.substr(8) != ".OUT") return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        const char c = name[i];
        if (!std::isxdigit(static_cast<unsigned char>(c)) ||
            std::islower(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        // At most eight hexadecimal digits are read, so the value always fits in 32 bits.
        value = value * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                                       ? c - '0'
                                                       : c - 'A' + 10);
    }
    return value;
}

std::optional<RecordingFiles> FindRecordingFiles(const std::string& header_path,
                                                 const AcquisitionHeader& header,
                                                 std::string* error) {
    // The prefix keeps its trailing slash so names can be appended directly; a bare header name
    // gives an empty prefix, and the current directory is listed.
    const size_t slash = header_path.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : header_path.substr(0, slash + 1);
    const std::string header_name = BaseName(header_path);
    // The single data file and the temporary file share the header's stem.
    std::string single;
    std::string temporary;
    // dot > 0 rules out a name that is only an extension. Lower-case names are used only for
    // exactly ".hdr", so "Rondel.Hdr" yields "Rondel.OUT". For any other extension both names stay
    // empty, and only numbered files match.
    const size_t dot = header_name.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        std::string ext = header_name.substr(dot);
        std::string upper = ext;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper == ".HDR") {
            const bool lower = ext == ".hdr";
            single = header_name.substr(0, dot) + (lower ? ".out" : ".OUT");
            temporary = header_name.substr(0, dot) + (lower ? ".tmp" : ".TMP");
        }
    }

    RecordingFiles found;
    // A map keeps numbered files in ascending number whatever order the directory listing gives.
    std::map<uint32_t, std::string> numbered;
    bool single_found = false;
    std::error_code ec;
    fs::directory_iterator it(prefix.empty() ? fs::path(".") : fs::path(prefix), ec);
    if (ec) {
        *error = "cannot list the files beside " + header_path + ": " + ec.message();
        return std::nullopt;
    }
    // For example, 4 channels and 1000 samples per file give 1000 * 4 * 2 = 8000 bytes.
    const uint64_t whole = header.DataFileBytes();
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const std::string path = prefix + name;
        const auto number = DataFileNumber(name);
        const bool is_temporary = !temporary.empty() && name == temporary;
        // Unrelated names are skipped silently; only candidates are examined and earn notes.
        if (!number && name != single && !is_temporary) continue;
        struct stat st {};
        // stat follows symbolic links, so a link to a regular file is accepted.
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            found.notes.push_back("passed over " + path + ": not a regular file");
            continue;
        }
        const uint64_t size = static_cast<uint64_t>(st.st_size);
        if (is_temporary) {
            // The temporary file counts only when it is non-empty, no larger than a finished file
            // and a whole number of rows. An empty one is passed over without a note.
            if (size > 0 && size <= whole && size % header.RowBytes() == 0) {
                found.unfinished = path;
            } else if (size > 0) {
                found.notes.push_back("passed over " + path + ": " + std::to_string(size) +
                                      " bytes, not whole rows of an unfinished data file");
            }
            continue;
        }
        if (size != whole) {
            found.notes.push_back("passed over " + path + ": " + std::to_string(size) +
                                  " bytes, not a data file of " + header_name + " (" +
                                  std::to_string(whole) + " bytes)");
            continue;
        }
        if (number) {
            numbered[*number] = path;
        } else {
            single_found = true;
        }
    }
    // A single file and numbered files together are refused, since no order between them is
    // defined here.
    if (single_found && !numbered.empty()) {
        *error = "both " + prefix + single + " and numbered data files lie beside " + header_path +
                 "; name the data files to export";
        return std::nullopt;
    }
    // The single file is listed first, then numbered paths in ascending number.
    if (single_found) found.data.push_back(prefix + single);
    for (const auto& [number, path] : numbered) found.data.push_back(path);
    // Success needs a finished data file or a usable temporary file. On failure, every note is
    // appended so the error explains what was passed over.
    if (found.data.empty() && found.unfinished.empty()) {
        *error = "no data files of " + header_path + " beside it (" +
                 (single.empty() ? std::string() : single + " or ") + "XXXXXXXX.OUT files of " +
                 std::to_string(whole) + " bytes)";
        for (const std::string& note : found.notes) *error += "; " + note;
        return std::nullopt;
    }
    // Sorting makes the notes independent of the directory listing order.
    std::sort(found.notes.begin(), found.notes.end());
    return found;
}

std::vector<std::string> FindGaps(const std::vector<DataPiece>& pieces,
                                  const AcquisitionHeader& header) {
    std::vector<std::string> gaps;
    // Without a positive sampling rate, a file's duration is taken as 0 s.
    const uint64_t whole_rows = static_cast<uint64_t>(header.samples_per_file);
    const double file_seconds =
        header.sampling_rate > 0 ? static_cast<double>(whole_rows) / header.sampling_rate : 0;
    // Each neighbouring pair is judged by the earlier file first: a short earlier file is
    // reported, and the names are then not compared.
    for (size_t i = 1; i < pieces.size(); ++i) {
        const DataPiece& before = pieces[i - 1];
        const DataPiece& after = pieces[i];
        if (before.rows < whole_rows) {
            gaps.push_back(before.path + " holds " + std::to_string(before.rows) + " of the " +
                           std::to_string(whole_rows) +
                           " rows of a data file; the rest is missing before " + after.path);
            continue;
        }
        const auto a = DataFileNumber(BaseName(before.path));
        const auto b = DataFileNumber(BaseName(after.path));
        // A pair in which either name is not numbered, such as the single file or a temporary
        // file, gives no line.
        if (!a || !b) continue;
        if (*b <= *a) {
            gaps.push_back(after.path + " comes before " + before.path +
                           " in the recording, but follows it here");
        } else if (*a >= kFirstTimeName) {
            // Finished at these times, in whole seconds and a little late
            // at times: further apart than a file lasts, by half a file or
            // (for short files) a second and a half, means files are missing.
            const double apart = static_cast<double>(*b - *a);
            // For 10 s files the threshold is max(15, 11.5) = 15 s, so names 20 s apart report
            // about 10 s missing. For 0.5 s files the threshold is max(0.75, 2) = 2 s.
            if (apart > std::max(1.5 * file_seconds, file_seconds + 1.5)) {
                gaps.push_back(
                    "about " + FormatSeconds(apart - file_seconds) + " s missing between " +
                    before.path + " and " + after.path + " (finished " + FormatSeconds(apart) +
                    " s apart; a data file lasts " + FormatSeconds(file_seconds) + " s)");
            }
        } else if (*b - *a > 1) {
            // For example, counter 5 followed by 8 leaves 8 - 5 - 1 = 2 data files missing.
            const uint32_t missing = *b - *a - 1;
            gaps.push_back(std::to_string(missing) + (missing == 1 ? " data file" : " data files") +
                           " missing between " + before.path + " and " + after.path);
        }
    }
    return gaps;
}

}  // namespace talvor::rondel
