#include "assembler/options.h"

#include <filesystem>
#include <system_error>

namespace talvor::assembler {
namespace {

// Options begin with "/", and so do absolute paths here. An argument that
// is no option is a path when it has a further "/" or names something that
// exists; otherwise it is a mistyped option.
bool IsPath(std::string_view arg) {
    if (arg.find('/', 1) != std::string_view::npos) return true;
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(arg), ec);
}

// Applies a known option; false when `arg` is none.
bool ApplyOption(std::string_view arg, Options& options) {
    if (arg == "/1") {
        options.passes = 1;
    } else if (arg == "/2") {
        options.passes = 2;
    } else if (arg == "/n+") {
        options.auto_nops = true;
    } else if (arg == "/n-") {
        options.auto_nops = false;
    } else if (arg == "/h") {
        options.hex_object = true;
    } else if (arg == "/l") {
        options.listing = true;
    } else if (arg == "/s") {
        options.dss = true;
    } else if (arg == "/sa") {
        options.dsa = true;
    } else if (arg == "/sc") {
        options.dsc = true;
    } else if (arg == "/t") {
        options.trace = true;
    } else if (arg == "/e") {
        options.style = DiagnosticStyle::kEditor;
    } else {
        return false;
    }
    return true;
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
    if (args.empty()) return {};
    Options options;
    bool have_input = false;
    for (std::string_view arg : args) {
        if (arg.starts_with('/') || arg.starts_with("--")) {
            if (ApplyOption(arg, options)) continue;
            if (arg.starts_with("--") || !IsPath(arg)) {
                // "/x.dsp" could be meant as a file in the root directory.
                const bool file_like = arg.find('.') != std::string_view::npos;
                return {std::nullopt, "unknown option " + std::string(arg) +
                                          (file_like ? " (and no file of that name)" : "")};
            }
        }
        if (have_input) {
            return {std::nullopt,
                    "more than one input file: " + options.input + " and " + std::string(arg)};
        }
        options.input = std::string(arg);
        have_input = true;
    }
    if (!have_input) return {std::nullopt, "no input file"};
    return {options, ""};
}

const std::vector<std::string>& HelpLines() {
    static const std::vector<std::string> lines = {
        "",
        "  also:",
        "       /e             diagnostics as file:line: error: text on standard",
        "                      error, with the source line and a caret",
        "       /t             print every token as it is read",
        "       --help         print this text",
        "",
        "  Numbers in the source are hexadecimal. The outputs are named after",
        "  the source: prog.dsp gives prog.dso (or prog.dsh), prog.dsl,",
        "  prog.dss, prog.dsa and prog.dsc. Exit status 0 when the outputs",
        "  were written, 1 after any error.",
    };
    return lines;
}

const std::vector<std::string>& UsageLines() {
    static const std::vector<std::string> lines = [] {
        const char* const text[] = {
            "USAGE: Command line usage ...",
            "",
            "  quillon [/{1,2}] [/l] [/s] [/sa] [/sc] [/h] [/n{+,-}] {file}",
            "",
            "       /1             single pass assembly                 (default)",
            "       /2             two pass assembly",
            "",
            "       /l             generate .dsl listing file",
            "       /s             generate .dss symbol table",
            "       /sa            generate .dsa symbol table",
            "       /sc            generate .dsc symbol table (C .h file format)",
            "       /h             generate .dsh hexified object file",
            "",
            "       /n+            turn automatic CAU nops on           (default)",
            "       /n-            turn automatic CAU nops off",
            "",
            "       file           input source code file",
            "",
            "               where {} is required, and [] is optional",
        };
        std::vector<std::string> padded;
        for (const char* line : text) {
            std::string s(line);
            if (s.size() < 70) s.resize(70, ' ');
            padded.push_back(std::move(s));
        }
        return padded;
    }();
    return lines;
}

}  // namespace talvor::assembler
