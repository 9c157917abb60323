#pragma once
// rondel-export's command line: options and which name is the header, the
// data files and the output.

#include <optional>
#include <string>
#include <vector>

#include "rondel/export/row_range.h"
#include "rondel/export/sample_export.h"

namespace talvor::rondel {

enum class ExportFormat { kCsv, kWav, kSigrok };

struct ExportOptions {
    bool help = false;
    bool version = false;
    bool force = false;
    bool partial = false;
    ExportFormat format = ExportFormat::kCsv;
    std::string channels;  // empty: all
    std::optional<RowBound> from;
    std::optional<RowBound> to;
    SampleScale scale;
    std::string header;
    std::vector<std::string> data;  // empty: every data file beside the header
    std::string output;             // empty: standard output
};

// The usage text of --help.
extern const char kExportUsage[];

// Nothing, with the reason, for a bad command line.
std::optional<ExportOptions> ParseExportOptions(const std::vector<std::string>& args,
                                                std::string* error);

}  // namespace talvor::rondel
