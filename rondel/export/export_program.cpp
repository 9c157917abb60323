#include "rondel/export/export_program.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "rondel/export/channel_selection.h"
#include "rondel/export/export_files.h"
#include "rondel/export/header_reader.h"
#include "rondel/export/sample_export.h"

namespace talvor::rondel {
namespace {

constexpr char kUsage[] =
    "Usage: rondel-export [options] HEADER DATA [OUTPUT]\n"
    "\n"
    "Writes the samples of DATA (a .OUT data file) as CSV or as 16-bit PCM WAV,\n"
    "described by HEADER (RONDEL.HDR or SCOPE.HDR). CSV has one row per sample\n"
    "time and one column per channel, with the times and channel titles; WAV\n"
    "has one channel per recorded channel at the recording's true sampling\n"
    "rate. Without OUTPUT, CSV goes to standard output.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT   csv or wav (default: wav when OUTPUT ends in .wav, else csv)\n"
    "  --channels LIST   the A/D channels to write, in this order, e.g. 0,5,9-11\n"
    "                    (default: every recorded channel, as recorded)\n"
    "  --force           replace OUTPUT when it exists (never an input file)\n"
    "  --partial         accept a data file shorter than the header says, such\n"
    "                    as RONDEL.TMP of an interrupted run, if it holds whole rows\n"
    "  -h, --help        show this text\n"
    "\n"
    "OUTPUT is written to a temporary file beside it and renamed when complete,\n"
    "so a failed export leaves nothing behind. Exit status: 0 done, 1 the export\n"
    "failed, 2 a bad command line.\n";

struct Options {
    bool help = false;
    bool force = false;
    bool partial = false;
    std::string format;  // empty: from the output's name
    std::string channels;
    std::vector<std::string> files;
};

std::optional<Options> Parse(const std::vector<std::string>& args, std::string* error) {
    Options o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                *error = std::string(option) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--partial") {
            o.partial = true;
        } else if (a == "--format") {
            auto v = value("--format");
            if (!v) return std::nullopt;
            if (*v != "csv" && *v != "wav") {
                *error = "--format is csv or wav, not '" + *v + "'";
                return std::nullopt;
            }
            o.format = *v;
        } else if (a == "--channels") {
            auto v = value("--channels");
            if (!v) return std::nullopt;
            if (v->empty()) {
                *error = "--channels needs at least one channel";
                return std::nullopt;
            }
            o.channels = *v;
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option '" + a + "'";
            return std::nullopt;
        } else {
            o.files.push_back(a);
        }
    }
    if (!o.help && (o.files.size() < 2 || o.files.size() > 3)) {
        *error = o.files.size() < 2 ? "name a HEADER and a DATA file" : "too many file names";
        return std::nullopt;
    }
    return o;
}

bool EndsWithWav(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return end == ".wav";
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
    if (data.size % row_bytes != 0) {
        *error = data.name + " ends in a partial row: " + std::to_string(data.size % row_bytes) +
                 " bytes after its last whole row of " + std::to_string(row_bytes) +
                 " bytes (the header describes " + described + ")";
        return std::nullopt;
    }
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

}  // namespace

int RunExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool out_is_terminal) {
    std::string error;
    const auto options = Parse(args, &error);
    if (!options) {
        err << "rondel-export: " << error << " (see rondel-export --help)\n";
        return 2;
    }
    if (options->help) {
        out << kUsage;
        return 0;
    }
    const std::string& header_name = options->files[0];
    const std::string& data_name = options->files[1];
    const std::string output = options->files.size() == 3 ? options->files[2] : "";
    const bool wav = options->format.empty() ? EndsWithWav(output) : options->format == "wav";
    auto fail = [&](const std::string& why) {
        err << "rondel-export: " << why << "\n";
        return 1;
    };

    const auto header_file = CheckInput(header_name, kAcquisitionHeaderBytes, &error);
    if (!header_file) return fail(error);
    std::string header_bytes;
    if (header_file->size != kAcquisitionHeaderBytes) {
        return fail(header_name + " holds " + std::to_string(header_file->size) +
                    " bytes; a header file holds 1104");
    }
    if (!ReadInput(*header_file, kAcquisitionHeaderBytes, &header_bytes, &error)) {
        return fail(error);
    }
    const auto header = ParseHeader(header_bytes, &error);
    if (!header) return fail(header_name + ": " + error);

    const auto data = CheckInput(data_name, header->DataFileBytes(), &error);
    if (!data) return fail(error);
    if (data->device == header_file->device && data->inode == header_file->inode) {
        return fail(data_name + " is the header file; name a data file");
    }
    const auto rows = RowsOf(*header, *data, options->partial, err, &error);
    if (!rows) return fail(error);
    const auto columns = SelectChannels(*header, options->channels, &error);
    if (!columns) return fail("--channels: " + error);
    if (wav) {
        const std::string problem = WavWriter::Problem(*header, columns->size(), *rows);
        if (!problem.empty()) return fail(problem);
        if (output.empty() && out_is_terminal) {
            return fail("a WAV file is binary: name an OUTPUT file, or redirect standard output");
        }
    }

    auto write = [&](std::ostream& stream, std::string* why) {
        std::ifstream in(data_name, std::ios::binary);
        if (!in) {
            *why = "cannot read " + data_name;
            return false;
        }
        if (wav) {
            WavWriter writer(*header, *columns, stream);
            if (!ExportRows(in, *header, *rows, writer, why)) {
                *why = data_name + ": " + *why;
                return false;
            }
        } else {
            CsvWriter writer(*header, *columns, stream);
            if (!ExportRows(in, *header, *rows, writer, why)) {
                *why = data_name + ": " + *why;
                return false;
            }
        }
        if (!stream) {
            *why = "cannot write " + (output.empty() ? std::string("standard output") : output);
            return false;
        }
        return true;
    };
    if (output.empty()) {
        if (!write(out, &error) || !out.flush()) {
            return fail(error.empty() ? "cannot write standard output" : error);
        }
        return 0;
    }
    if (!WriteOutput(output, options->force, {*header_file, *data}, write, &error)) {
        return fail(error);
    }
    return 0;
}

}  // namespace talvor::rondel
