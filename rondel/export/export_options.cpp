/*
 * Parses rondel-export's argument list in one pass. Options set fields of ExportOptions, some
 * through small lambdas that take the next argument and parse a row bound or a scale; every other
 * argument is collected as a name. After the loop, the first name becomes the header, and the rest
 * are split between data files and the output by their count and extension. The format then comes
 * from --format or the output's extension and is checked against the scale. Help and version
 * return early without needing any names.
 */
#include "rondel/export/export_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "rondel/export/recording_files.h"

namespace talvor::rondel {

// Printed by --help; its account of which name is OUTPUT follows the rules after the argument loop
// in ParseExportOptions.
const char kExportUsage[] =
    "Usage: rondel-export [options] HEADER DATA [OUTPUT]\n"
    "  or:  rondel-export [options] HEADER [DATA...] [OUTPUT]\n"
    "\n"
    "Writes a recording of rondel or scope, described by HEADER (RONDEL.HDR or\n"
    "SCOPE.HDR), as CSV, as 16-bit PCM WAV or as a sigrok session (.sr) that\n"
    "PulseView and sigrok-cli open. DATA are its data files (.OUT), joined in\n"
    "the order given; with HEADER alone, every data file of the recording\n"
    "beside it, in recording order. CSV has one row per sample time and one\n"
    "column per channel, with the times and channel names; WAV and sr have one\n"
    "channel per recorded channel at the recording's sampling rate. Without\n"
    "OUTPUT, CSV goes to standard output.\n"
    "\n"
    "OUTPUT is the last of three or more names, or the second of two when it\n"
    "ends in .csv, .wav or .sr; -o names it in every case.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE  the file to write (- for standard output); every name\n"
    "                     after HEADER is then a data file\n"
    "  --format FORMAT    csv, wav or sr (default: wav or sr when OUTPUT ends in\n"
    "                     .wav or .sr, else csv)\n"
    "  --channels LIST    the A/D channels to write, in this order, e.g. 0,5,9-11\n"
    "                     (default: every recorded channel, as recorded)\n"
    "  --from WHERE       start at a data file (its first row) or a row number\n"
    "  --to WHERE         end with a data file (its last row) or a row number;\n"
    "                     rows count from 0 at the first row of the first data\n"
    "                     file, and both ends are included\n"
    "  --scale FACTOR     write each sample times FACTOR instead of raw counts\n"
    "                     (CSV and sr)\n"
    "  --volts RANGE      write volts, for an A/D converter whose full scale is\n"
    "                     -RANGE to +RANGE volts (CSV and sr)\n"
    "  --force            replace OUTPUT when it exists (never an input file or a\n"
    "                     data file of the recording)\n"
    "  --partial          accept a data file shorter than the header says, such\n"
    "                     as RONDEL.TMP of an interrupted run, if it holds whole\n"
    "                     rows; with HEADER alone, export that file too, last\n"
    "  -h, --help         show this text\n"
    "  --version          show the version\n"
    "\n"
    "Recording order: RONDEL.OUT (SCOPE.OUT beside SCOPE.HDR) alone, or the\n"
    "numbered files XXXXXXXX.OUT in the order of their numbers, which count\n"
    "files or, from 386D4380 on, the seconds since 1970 when each was finished.\n"
    "Where a file does not follow the one before it (numbers skipped, times\n"
    "further apart than a file lasts, a short file), the export says so on\n"
    "standard error and joins them; times and row numbers go on without a gap.\n"
    "\n"
    "A session file holds float32 samples (raw counts unless scaled) and the\n"
    "sampling rate in whole hertz; it must be written to a file, not a pipe.\n"
    "OUTPUT is written to a temporary file beside it and renamed when complete,\n"
    "so a failed export leaves nothing behind. Exit status: 0 done, 1 the export\n"
    "failed, 2 a bad command line.\n"
    "\n"
    "Examples:\n"
    "  rondel record.ini                    record (ENTER starts, q stops)\n"
    "  rondel-export RONDEL.HDR all.sr      the whole recording as a session\n"
    "  pulseview all.sr                     look at it (or sigrok-cli -i all.sr -O csv)\n"
    "  rondel-export --volts 10 --from 00000002.OUT RONDEL.HDR late.csv\n"
    "                                       from the third file on, in volts\n"
    "  rondel-export --channels 3,5 RONDEL.HDR 00000000.OUT out.wav\n"
    "                                       channels 3 and 5 of one file as WAV\n";

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 valid arguments for
// std::tolower.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only `name` is lowercased, so `end` must be given in lower case; "OUT.WAV" then ends with
// ".wav".
bool EndsWith(const std::string& name, const std::string& end) {
    return name.size() >= end.size() && Lower(name.substr(name.size() - end.size())) == end;
}

bool IsExportName(const std::string& name) {
    return EndsWith(name, ".csv") || EndsWith(name, ".wav") || EndsWith(name, ".sr");
}

bool LooksLikeDataFile(const std::string& name) {
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    return DataFileNumber(base) || EndsWith(base, ".out") || EndsWith(base, ".tmp");
}

// The whole text must parse as a double; partial text such as "2V", and inf or nan, give nothing.
// from_chars takes no leading '+', so "+5" is refused too.
std::optional<double> Number(const std::string& text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::optional<ExportOptions> ParseExportOptions(const std::vector<std::string>& args,
                                                std::string* error) {
    ExportOptions o;
    std::string format;
    std::optional<std::string> output;
    std::vector<std::string> names;
    bool scale_given = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument by advancing the loop index, so an option's value is never seen
        // as a name; at the end of the list it records the error and gives nothing.
        auto value = [&](const char* option) -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                *error = std::string(option) + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // Sets `out` to the parsed bound, or leaves it empty and prefixes ParseRowBound's reason
        // with the option name. A later --from or --to replaces an earlier one.
        auto bound = [&](const char* option, std::optional<RowBound>* out) {
            const auto v = value(option);
            if (!v) return false;
            std::string why;
            *out = ParseRowBound(*v, &why);
            if (!*out) *error = std::string(option) + " " + why;
            return out->has_value();
        };
        // Shared by --scale and --volts: `scale_given` allows only one of them, once. Zero is
        // refused for both and a negative value only for volts, so --scale -1 passes but --volts
        // -10 does not.
        auto scale = [&](const char* option, bool volts) {
            const auto v = value(option);
            if (!v) return false;
            if (scale_given) {
                *error = "give one of --scale and --volts, once";
                return false;
            }
            const auto number = Number(*v);
            if (!number || *number == 0 || (volts && *number < 0)) {
                *error = std::string(option) + " needs " +
                         (volts ? "a positive number of volts" : "a number other than 0") +
                         ", not '" + *v + "'";
                return false;
            }
            scale_given = true;
            o.scale = volts ? SampleScale::Volts(*number) : SampleScale::Factor(*number);
            return true;
        };
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--partial") {
            o.partial = true;
        } else if (a == "--format") {
            auto v = value("--format");
            if (!v) return std::nullopt;
            if (*v != "csv" && *v != "wav" && *v != "sr") {
                *error = "--format is csv, wav or sr, not '" + *v + "'";
                return std::nullopt;
            }
            format = *v;
        } else if (a == "--channels") {
            auto v = value("--channels");
            if (!v) return std::nullopt;
            if (v->empty()) {
                *error = "--channels needs at least one channel";
                return std::nullopt;
            }
            o.channels = *v;
        } else if (a == "-o" || a == "--output") {
            auto v = value("--output");
            if (!v) return std::nullopt;
            if (v->empty()) {
                *error = "--output needs a file name, or - for standard output";
                return std::nullopt;
            }
            output = *v;
        } else if (a == "--from") {
            if (!bound("--from", &o.from)) return std::nullopt;
        } else if (a == "--to") {
            if (!bound("--to", &o.to)) return std::nullopt;
        } else if (a == "--scale") {
            if (!scale("--scale", false)) return std::nullopt;
        } else if (a == "--volts") {
            if (!scale("--volts", true)) return std::nullopt;
        } else if (a.size() > 1 && a[0] == '-') {
            *error = "unknown option '" + a + "'";
            return std::nullopt;
        } else {
            names.push_back(a);
        }
    }
    // Help and version need no header, so they return before the names are checked; with both
    // flags given, both are set.
    if (o.help || o.version) return o;
    if (names.empty()) {
        *error = "name a HEADER, and its DATA files unless they lie beside it";
        return std::nullopt;
    }
    o.header = names[0];
    names.erase(names.begin());
    // With the header removed, -o always wins, and "-" becomes the empty name for standard output.
    // Two remaining names make the second the output. One name is the output only if it ends in
    // .csv, .wav or .sr. With three or more, the last is the output. Example: "H A.OUT out.csv"
    // gives data [A.OUT] and output out.csv, while "H A.OUT" gives data [A.OUT] and standard
    // output.
    if (output) {
        o.output = *output == "-" ? "" : *output;
    } else if (names.size() == 2 || (names.size() == 1 && IsExportName(names[0]))) {
        o.output = names.back();
        names.pop_back();
    } else if (names.size() > 2) {
        // With three or more names, the last is refused as the output when it looks like a data
        // file, so a list of data files with no OUTPUT is caught instead of its last file becoming
        // the output.
        if (LooksLikeDataFile(names.back()) && !IsExportName(names.back())) {
            *error = "the last name, " + names.back() +
                     ", is a data file: name the OUTPUT, or use -o - for standard output";
            return std::nullopt;
        }
        o.output = names.back();
        names.pop_back();
    }
    o.data = names;

    // Without --format, the output's extension decides, in any case; standard output, the empty
    // name, gets CSV.
    if (format.empty()) {
        format = EndsWith(o.output, ".wav") ? "wav" : EndsWith(o.output, ".sr") ? "sr" : "csv";
    }
    o.format = format == "wav"  ? ExportFormat::kWav
               : format == "sr" ? ExportFormat::kSigrok
                                : ExportFormat::kCsv;
    // Checked only now, because WAV may come from the output's extension rather than from
    // --format.
    if (o.format == ExportFormat::kWav && o.scale.scaled) {
        *error =
            "--scale and --volts apply to CSV and sr; a WAV file holds the samples as recorded";
        return std::nullopt;
    }
    return o;
}

}  // namespace talvor::rondel
