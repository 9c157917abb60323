/*
 * Runs rondel-export end to end and returns its exit status: 2 for a bad command line, 1 for any
 * later failure, 0 when done. It reads and parses the fixed-size header and gathers the data
 * files, as given or as found beside the header. It then selects the channels, turns --from and
 * --to into row spans and checks format limits, all before anything is written. The write lambda
 * builds the chosen RowWriter and copies each span's rows through it, either straight to standard
 * output or through WriteOutput. `inputs` holds the header first, then each data file.
 */
#include "rondel/export/export_program.h"

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <optional>

#include "rondel/export/channel_selection.h"
#include "rondel/export/export_files.h"
#include "rondel/export/export_options.h"
#include "rondel/export/header_reader.h"
#include "rondel/export/recording_files.h"
#include "rondel/export/row_range.h"
#include "rondel/export/sample_export.h"
#include "rondel/export/sigrok_session.h"

#ifndef TALVOR_KIT_VERSION
#define TALVOR_KIT_VERSION "unknown"
#endif

namespace talvor::rondel {
namespace {

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// How many rows of the data file to export; nothing, with the reason, when
// its length does not fit the header.
std::optional<uint64_t> RowsOf(const AcquisitionHeader& header, const InputFile& data, bool partial,
                               std::ostream& err, std::string* error) {
    const uint64_t row_bytes = header.RowBytes();
    const uint64_t whole = header.DataFileBytes();
    const std::string described = std::to_string(header.samples_per_file) + " rows of " +
                                  std::to_string(header.channels) + " samples, " +
                                  std::to_string(whole) + " bytes";
    if (data.size == 0) {
        *error = data.name + " is empty";
        return std::nullopt;
    }
    // A size that is not a whole number of rows is refused even with --partial: with RowBytes 8, a
    // file of 100 bytes leaves 4 bytes after 12 rows.
    if (data.size % row_bytes != 0) {
        *error = data.name + " ends in a partial row: " + std::to_string(data.size % row_bytes) +
                 " bytes after its last whole row of " + std::to_string(row_bytes) +
                 " bytes (the header describes " + described + ")";
        return std::nullopt;
    }
    // CheckInput has already refused anything longer than a full file, so here the file is
    // shorter; that is allowed only with --partial, and then merely noted on `err`.
    if (data.size != whole && !partial) {
        *error = data.name + " holds " + std::to_string(data.size) +
                 " bytes, but the header describes data files of " + described +
                 "; is it from another run? (--partial exports a shorter file such as "
                 "RONDEL.TMP)";
        return std::nullopt;
    }
    if (data.size != whole) {
        err << "rondel-export: " << data.name << " holds " << data.size / row_bytes << " of the "
            << header.samples_per_file << " rows of a complete data file\n";
    }
    return data.size / row_bytes;
}

// The data files to export, as given or (none given) the recording's beside
// the header, each checked against the header; they join `inputs`, which
// holds the header. False, with the reason, when one cannot be exported.
bool GatherDataFiles(const ExportOptions& o, const AcquisitionHeader& header, std::ostream& err,
                     std::vector<InputFile>* inputs, std::vector<DataPiece>* pieces,
                     std::string* error) {
    // With no data names given, the recording beside the header is searched. Its notes go to
    // `err`, and an unfinished file is added last only with --partial; it becomes the error when
    // no finished file exists.
    std::vector<std::string> names = o.data;
    if (names.empty()) {
        const auto found = FindRecordingFiles(o.header, header, error);
        if (!found) return false;
        for (const std::string& note : found->notes) err << "rondel-export: " << note << "\n";
        names = found->data;
        if (!found->unfinished.empty()) {
            if (o.partial) {
                names.push_back(found->unfinished);
            } else if (names.empty()) {
                *error = "no finished data files of " + o.header + " beside it; " +
                         found->unfinished +
                         " holds the rows of an unfinished one (--partial exports it)";
                return false;
            } else {
                err << "rondel-export: " << found->unfinished
                    << " holds the rows of an unfinished data file, not exported (--partial "
                       "adds them)\n";
            }
        }
    }
    for (const std::string& name : names) {
        const auto data = CheckInput(name, header.DataFileBytes(), error);
        if (!data) return false;
        // Device and inode catch the same file under two names; the first entry of `inputs` is the
        // header, which gets its own message.
        for (const InputFile& earlier : *inputs) {
            if (data->device == earlier.device && data->inode == earlier.inode) {
                *error = &earlier == &inputs->front()
                             ? name + " is the header file; name a data file"
                             : name + " is given twice";
                return false;
            }
        }
        const auto rows = RowsOf(header, *data, o.partial, err, error);
        if (!rows) return false;
        inputs->push_back(*data);
        pieces->push_back({name, *rows});
    }
    return true;
}

// A file of the recording's size with a data file's name: what --force
// must not replace.
// (An input is refused as the output anyway, and says so.)
bool IsDataFileOf(const AcquisitionHeader& header, const std::string& header_name,
                  const std::vector<InputFile>& inputs, const std::string& path) {
    struct stat st {};
    // Only an existing regular file of exactly one full data file's size counts here; inputs are
    // left to WriteOutput, which refuses them with its own message.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) != header.DataFileBytes()) {
        return false;
    }
    for (const InputFile& input : inputs) {
        if (input.device == st.st_dev && input.inode == st.st_ino) return false;
    }
    const std::string name = BaseName(path);
    // The stem of the header name: "RONDEL.HDR" gives "RONDEL", so RONDEL.OUT and RONDEL.TMP
    // count, while numbered names count for any header.
    const std::string stem = BaseName(header_name).substr(0, BaseName(header_name).rfind('.'));
    return DataFileNumber(name) || name == stem + ".OUT" || name == stem + ".TMP";
}

}  // namespace

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool out_is_terminal) {
    std::string error;
    const auto options = ParseExportOptions(args, &error);
    if (!options) {
        err << "rondel-export: " << error << " (see rondel-export --help)\n";
        return 2;
    }
    if (options->help) {
        out << kExportUsage;
        return 0;
    }
    if (options->version) {
        out << "rondel-export (TALVOR kit) " << TALVOR_KIT_VERSION << "\n";
        return 0;
    }
    const ExportOptions& o = *options;
    const std::string& header_name = o.header;
    const std::string& output = o.output;
    auto fail = [&](const std::string& why) {
        err << "rondel-export: " << why << "\n";
        return 1;
    };

    const auto header_file = CheckInput(header_name, kAcquisitionHeaderBytes, &error);
    if (!header_file) return fail(error);
    std::string header_bytes;
    // CheckInput only caps the size; the header must be exactly kAcquisitionHeaderBytes long
    // before it is read and parsed.
    if (header_file->size != kAcquisitionHeaderBytes) {
        return fail(header_name + " holds " + std::to_string(header_file->size) +
                    " bytes; a header file holds 1104");
    }
    if (!ReadInput(*header_file, kAcquisitionHeaderBytes, &header_bytes, &error)) {
        return fail(error);
    }
    const auto header = ParseHeader(header_bytes, &error);
    if (!header) return fail(header_name + ": " + error);

    // The header goes first, because GatherDataFiles tells "is the header file" from "given twice"
    // by the front entry.
    std::vector<InputFile> inputs = {*header_file};
    std::vector<DataPiece> pieces;
    if (!GatherDataFiles(o, *header, err, &inputs, &pieces, &error)) return fail(error);

    const auto columns = SelectChannels(*header, o.channels, &error);
    if (!columns) return fail("--channels: " + error);
    const auto spans = SpansOf(pieces, o.from, o.to, &error);
    if (!spans) return fail(error);
    // Totals the rows of all spans; `exported` keeps, in span order, the pieces the spans touch,
    // so gaps are reported only between files that are actually written.
    uint64_t rows = 0;
    std::vector<DataPiece> exported;
    for (const RowSpan& span : *spans) {
        rows += span.rows;
        for (const DataPiece& piece : pieces) {
            if (piece.path == span.path) exported.push_back(piece);
        }
    }

    // WAV and session limits are checked with the final row count before the output is opened, so
    // an export that is too large fails without creating a file.
    if (o.format == ExportFormat::kWav) {
        const std::string problem = WavWriter::Problem(*header, columns->size(), rows);
        if (!problem.empty()) return fail(problem);
        // Standard output is refused for WAV only when it is a terminal, so pipes and redirection
        // still work; a session file always needs a name.
        if (output.empty() && out_is_terminal) {
            return fail("a WAV file is binary: name an OUTPUT file, or redirect standard output");
        }
    }
    if (o.format == ExportFormat::kSigrok) {
        if (output.empty()) {
            return fail(
                "a session file needs an OUTPUT file name; it cannot go to standard output");
        }
        const std::string problem = SigrokSessionWriter::Problem(*header, *columns, rows);
        if (!problem.empty()) return fail(problem);
    }
    // An existing file can be replaced only with --force, so only then is the output checked for
    // being a recording's data file.
    if (!output.empty() && o.force && IsDataFileOf(*header, header_name, inputs, output)) {
        return fail(output + " is a data file of a recording; name another output file");
    }

    // Said once the command line and the files are known to be good.
    for (const std::string& gap : FindGaps(exported, *header)) {
        err << "rondel-export: gap: " << gap << "\n";
    }

    // Serves both destinations. Each span reopens its file and seeks past `skip` rows, and
    // CopyRows feeds `rows` rows, numbered from `first_index`, to the writer. With skip 10 and
    // RowBytes 8, the seek goes to byte 80.
    auto write = [&](std::ostream& stream, std::string* why) {
        std::unique_ptr<RowWriter> writer;
        switch (o.format) {
            case ExportFormat::kCsv:
                writer = std::make_unique<CsvWriter>(*header, *columns, stream, o.scale);
                break;
            case ExportFormat::kWav:
                writer = std::make_unique<WavWriter>(*header, *columns, stream);
                break;
            case ExportFormat::kSigrok:
                writer = std::make_unique<SigrokSessionWriter>(*header, *columns, stream, o.scale);
                break;
        }
        // The total over all spans reaches Begin before any row is copied.
        writer->Begin(rows);
        for (const RowSpan& span : *spans) {
            std::ifstream in(span.path, std::ios::binary);
            if (!in || !in.seekg(static_cast<std::streamoff>(span.skip * header->RowBytes()))) {
                *why = "cannot read " + span.path;
                return false;
            }
            if (!CopyRows(in, *header, span.first_index, span.rows, *writer, why)) {
                *why = span.path + ": " + *why;
                return false;
            }
        }
        if (!writer->End(why)) return false;
        // A failed write sets the stream's state; checking it after End catches errors the writer
        // did not report.
        if (!stream) {
            *why = "cannot write " + (output.empty() ? std::string("standard output") : output);
            return false;
        }
        return true;
    };
    if (output.empty()) {
        // If the flush fails and the writer gave no reason, a general message is still printed.
        if (!write(out, &error) || !out.flush()) {
            return fail(error.empty() ? "cannot write standard output" : error);
        }
        return 0;
    }
    // A named output goes through a temporary file, fsync and rename, and replaces an existing
    // file only with --force.
    if (!WriteOutput(output, o.force, inputs, write, &error)) return fail(error);
    return 0;
}

}  // namespace talvor::rondel
