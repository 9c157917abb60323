/*
 * Turns the argument list into an Options value, or into the reason there is none.
 * ParseCommandLine walks the arguments once. Value-taking GNU-style options are tried first, then
 * the slash switches, then the input file. IsPath decides whether an unknown "/..." argument is an
 * absolute path. The usage and help texts are built once in function-local statics and returned by
 * reference.
 */
#include "assembler/options.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace talvor::assembler {
namespace {

// Options begin with "/", and so do absolute paths here. An argument that
// is no option is a path when it has a further "/" or names something that
// exists; otherwise it is a mistyped option.
bool IsPath(std::string_view arg) {
    // Searching from index 1 skips the leading "/", so "/usr/prog.dsp" counts as a path at once,
    // while "/x" must exist to count.
    if (arg.find('/', 1) != std::string_view::npos) return true;
    // The error_code overload stops a failed check from throwing; such a check counts as not
    // existing.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(arg), ec);
}

// Applies a known option; false when `arg` is none.
bool ApplyOption(std::string_view arg, Options& options) {
    // Matching is exact and case-sensitive, so "/L" or "/l+" falls through to false.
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

// A count for "--max-errors": digits only, 0 meaning no limit.
std::optional<int> ParseCount(std::string_view text) {
    // At most six digits keep the value below one million, so the int cannot overflow; "" and "1x"
    // give nullopt.
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The GNU-style options that take a value: "-o DIR", "-oDIR", "--output-dir
// DIR", "--output-dir=DIR", "--max-errors N", "--max-errors=N". Returns
// how many arguments were used (0: `args[i]` is none of them), or a problem.
struct ValueOption {
    int used = 0;
    std::string problem;
};

ValueOption ApplyValueOption(std::span<const std::string_view> args, std::size_t i,
                             Options& options) {
    const std::string_view arg = args[i];
    std::string_view name;
    std::optional<std::string_view> value;
    // used counts the option's own argument plus a separate value argument, so the caller skips
    // value.used - 1 further entries.
    int used = 1;
    if (arg == "-o" || arg == "--output-dir" || arg == "--max-errors") {
        name = arg;
        // A trailing "-o" with nothing after it keeps used at 1 with no value, and is reported
        // below as needing one.
        if (i + 1 < args.size()) {
            value = args[i + 1];
            used = 2;
        }
    } else if (arg.starts_with("-o") && !arg.starts_with("--")) {
        name = "-o";
        value = arg.substr(2);
    } else if (arg.starts_with("--output-dir=") || arg.starts_with("--max-errors=")) {
        // "--max-errors=5" splits at the first "=" into the name "--max-errors" and the value "5";
        // "--output-dir=" leaves an empty value.
        const std::size_t eq = arg.find('=');
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
    } else {
        return {};
    }
    if (!value || value->empty()) return {used, "option " + std::string(name) + " needs a value"};
    if (name == "--max-errors") {
        const std::optional<int> count = ParseCount(*value);
        if (!count) {
            return {used, "option --max-errors needs a count (0 for no limit), not " +
                              std::string(*value)};
        }
        options.max_errors = *count;
        // Giving the count at all, even "--max-errors 1", turns on keep_going.
        options.keep_going = true;
    } else {
        options.output_dir = std::string(*value);
    }
    return {used, ""};
}

}  // namespace

CommandLine ParseCommandLine(std::span<const std::string_view> args) {
    // With no arguments at all there are no options and the problem is empty, so only the usage
    // text is due.
    if (args.empty()) return {};
    Options options;
    bool have_input = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // This flag takes no value and has no slash form, so neither ApplyValueOption nor
        // ApplyOption would accept it.
        if (arg == "--source-listing") {
            options.source_listing = true;
            continue;
        }
        const ValueOption value = ApplyValueOption(args, i, options);
        if (!value.problem.empty()) return {std::nullopt, value.problem};
        if (value.used > 0) {
            // The loop's own ++i moves past the option, so only the extra entries are added: 1
            // when the value was a separate argument.
            i += static_cast<std::size_t>(value.used - 1);
            continue;
        }
        if (arg.starts_with('/') || arg.starts_with("--")) {
            if (ApplyOption(arg, options)) continue;
            // A "--" argument is never a file; a "/" argument that is not a switch becomes the
            // input only when IsPath says it is a path.
            if (arg.starts_with("--") || !IsPath(arg)) {
                // "/x.dsp" could be meant as a file in the root directory.
                const bool file_like = arg.find('.') != std::string_view::npos;
                return {std::nullopt, "unknown option " + std::string(arg) +
                                          (file_like ? " (and no file of that name)" : "")};
            }
        } else if (arg.size() > 1 && arg.starts_with('-') && !IsPath(arg)) {
            // "-l" for "/l": say so rather than take it for a second file.
            return {std::nullopt,
                    "unknown option " + std::string(arg) + " (the switches begin with /, e.g. /l)"};
        }
        // Only one input file is allowed; the message names both, the first one as it was stored.
        if (have_input) {
            return {std::nullopt,
                    "more than one input file: " + options.input + " and " + std::string(arg)};
        }
        options.input = std::string(arg);
        have_input = true;
    }
    // Options alone, such as just "/l", still need a file.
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
        "       -o DIR, --output-dir DIR",
        "                      write the outputs in DIR (made if missing),",
        "                      named after the source file's name",
        "       --max-errors N report up to N errors before stopping (0: all",
        "                      it can find; default 1); with /e each message",
        "                      also gives the column (file:line:column:)",
        "       --source-listing",
        "                      write the .dsl listing with each source line",
        "                      above the words it produced",
        "       --help         print this text",
        "       --version      print the kit's version",
        "",
        "  Numbers in the source are hexadecimal. The outputs are named after",
        "  the source: prog.dsp gives prog.dso (or prog.dsh), prog.dsl,",
        "  prog.dss, prog.dsa and prog.dsc. Exit status 0 when the outputs",
        "  were written, 1 after any error.",
    };
    return lines;
}

const std::vector<std::string>& UsageLines() {
    // The lambda runs once, on the first call, padding each line to 70 characters; longer lines
    // stay as they are.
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
