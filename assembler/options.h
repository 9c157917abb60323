// quillon's command line: the option switches and the usage text.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/diagnostics.h"

namespace talvor::assembler {

struct Options {
    int passes = 1;           // "/1" or "/2"
    bool auto_nops = true;    // "/n+" or "/n-": the default of each pass
    bool hex_object = false;  // "/h": ".dsh" in place of ".dso"
    bool listing = false;     // "/l"
    bool dss = false;         // "/s"
    bool dsa = false;         // "/sa"
    bool dsc = false;         // "/sc"
    bool trace = false;       // "/t": print every token as it is consumed
    // "/e": diagnostics as "file:line: error: text" with the line and a
    // caret, on the error stream
    DiagnosticStyle style = DiagnosticStyle::kClassic;
    std::string input;  // the source file name exactly as typed

    // GNU-style additions; unused, the program behaves as it always has.
    std::string output_dir;       // "-o DIR", "--output-dir DIR": outputs go there
    int max_errors = 1;           // "--max-errors N": errors reported before stopping, 0 = all
    bool keep_going = false;      // "--max-errors" was given (also: columns in "/e")
    bool source_listing = false;  // "--source-listing": the ".dsl" with source lines
};

struct CommandLine {
    std::optional<Options> options;  // nullopt: the usage text is due
    std::string problem;             // what was wrong, "" when nothing was given
};

// Reads the arguments after the program name. Options and the one file name
// come in any order; an unknown option, a missing or bad option value, a
// second file name or no file at all gives no options and says which.
CommandLine ParseCommandLine(std::span<const std::string_view> args);

// The usage text, one entry per line, each padded with blanks to 70 characters.
const std::vector<std::string>& UsageLines();

// What "--help" adds after the usage text: the options left out of it.
const std::vector<std::string>& HelpLines();

}  // namespace talvor::assembler
