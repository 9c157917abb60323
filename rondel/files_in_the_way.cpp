/*
 * Checks, before a run writes anything, that the directory holds nothing the run would clobber or
 * leave inconsistent. LookAround notes whether the temporary file holds data and lists the data
 * files by name, sorted. FileInTheWay then checks, in order, the temporary file, the files of the
 * chosen output mode, and whether an existing header differs from the one this run would write.
 * The first hit returns a message naming the file and a way out.
 */
#include "rondel/files_in_the_way.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "rondel/output_files.h"
#include "rondel/text_format.h"

namespace talvor::rondel {
namespace {

namespace fs = std::filesystem;

// The number of a data file named as SEQUENTIAL and TIME modes name them.
std::optional<uint32_t> NumberedDataFile(const std::string& name) {
    // Exactly eight uppercase hex digits and ".OUT": "0000001A.OUT" gives 26, "0000001a.OUT" gives
    // nothing.
    if (name.size() != 12 || name.substr(8) != ".OUT") return std::nullopt;
    uint32_t value = 0;
    for (size_t i = 0; i < 8; ++i) {
        const char c = name[i];
        // Lowercase letters are rejected to match the %08X names FinalDataFileName produces.
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::islower(c)) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(std::isdigit(c) ? c - '0' : c - 'A' + 10);
    }
    return value;
}

struct Recording {
    std::vector<std::string> data_files;  // every data file rondel could have written
    std::vector<uint32_t> numbered;       // the numbers of the numbered ones
    bool temp_holds_data = false;         // RONDEL.TMP with blocks in it
};

Recording LookAround(const fs::path& dir) {
    Recording r;
    std::error_code ec;
    // An unreadable directory sets ec and yields no entries, so it reads as clear.
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        std::error_code ignored;
        // A failed query counts as not regular, or as size zero.
        const bool regular = e.is_regular_file(ignored);
        if (name == kTempDataFile) {
            // An empty temporary file is not reported; only one with content holds earlier blocks.
            r.temp_holds_data = regular && e.file_size(ignored) > 0;
        } else if (name == kSingleDataFile) {
            r.data_files.push_back(name);
        } else if (const auto number = NumberedDataFile(name)) {
            r.data_files.push_back(name);
            r.numbered.push_back(*number);
        }
    }
    // Sorted so front() is the lowest name for the message and numbered can be searched with
    // lower_bound.
    std::sort(r.data_files.begin(), r.data_files.end());
    std::sort(r.numbered.begin(), r.numbered.end());
    return r;
}

bool SameHeader(const fs::path& path, const HeaderImage& header) {
    std::ifstream in(path, std::ios::binary);
    // A header that cannot be read reads as empty and so counts as different.
    const std::string old((std::istreambuf_iterator<char>(in)), {});
    return old.size() == header.size() &&
           std::memcmp(old.data(), header.data(), header.size()) == 0;
}

const char kElsewhere[] = "run rondel in another directory";

}  // namespace

std::optional<std::string> FileInTheWay(const Settings& s, const HeaderImage& header,
                                        std::time_t now, const fs::path& dir) {
    const Recording here = LookAround(dir);
    // Checked before the mode switch because every writing mode starts RONDEL.TMP afresh.
    if (s.output_file_mode != OutputFileMode::kNone && here.temp_holds_data) {
        return Format(
            "%s holds blocks left by an earlier run, which this run would overwrite: "
            "move it away or %s",
            kTempDataFile, kElsewhere);
    }
    switch (s.output_file_mode) {
        case OutputFileMode::kNone:
            break;
        case OutputFileMode::kSingle:
            if (std::find(here.data_files.begin(), here.data_files.end(), kSingleDataFile) !=
                here.data_files.end()) {
                return Format(
                    "%s is in the way of this run's data file: move it away, %s, or "
                    "set OutputFileMode = SEQUENTIAL",
                    kSingleDataFile, kElsewhere);
            }
            break;
        case OutputFileMode::kSequential:
        case OutputFileMode::kTime: {
            const bool sequential = s.output_file_mode == OutputFileMode::kSequential;
            // In TIME mode the clock at start plays the role of the sequence start.
            const uint32_t first = sequential ? s.output_seq_start : static_cast<uint32_t>(now);
            const auto blocking =
                std::lower_bound(here.numbered.begin(), here.numbered.end(), first);
            if (blocking == here.numbered.end()) break;
            // Passing the number as both seq_start and clock, with counter 0, yields its %08X name
            // in either mode.
            const std::string name = FinalDataFileName(s.output_file_mode, *blocking, 0, *blocking);
            if (!sequential) {
                return Format(
                    "%s is in the way of this run's data files, named by the clock: "
                    "move it away or %s",
                    name.c_str(), kElsewhere);
            }
            // The suggested start is one past the highest existing number: files 00000010.OUT and
            // 0000001F.OUT suggest 0x20.
            return Format(
                "%s is in the way of this run's data files (%08X.OUT on): move it "
                "away, %s, or set OutputSeqStart = 0x%X",
                name.c_str(), first, kElsewhere, here.numbered.back() + 1);
        }
    }
    // A new header beside an old recording would misdescribe it.
    const fs::path header_path = dir / kHeaderFile;
    std::error_code ec;
    // Only matters when data files are present; an error from exists counts as no header.
    if (!here.data_files.empty() && fs::exists(header_path, ec) &&
        !SameHeader(header_path, header)) {
        return Format(
            "%s describes the recording already here (%zu data files, %s first) and "
            "this run's settings differ: move the recording away or %s",
            kHeaderFile, here.data_files.size(), here.data_files.front().c_str(), kElsewhere);
    }
    return std::nullopt;
}

}  // namespace talvor::rondel
