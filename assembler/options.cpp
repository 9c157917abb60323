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
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<Options> ParseCommandLine(std::span<const std::string_view> args) {
    Options options;
    bool have_input = false;
    for (std::string_view arg : args) {
        if (arg.starts_with('/')) {
            if (ApplyOption(arg, options)) continue;
            if (!IsPath(arg)) return std::nullopt;
        }
        if (have_input) return std::nullopt;
        options.input = std::string(arg);
        have_input = true;
    }
    if (!have_input) return std::nullopt;
    return options;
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
