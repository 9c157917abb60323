/*
 * Assembles one source file and, on success, writes the requested output files. RunQuillon first
 * handles --version and --help, then parses the command line and opens the input, which must be a
 * regular file. It hands the input to a Run, which builds the diagnostics, a SourceReader and a
 * Context. Run::Assemble runs pass 1, and runs pass 2 only for a two-pass run with no errors. On
 * success it copies the image words, the global symbols and the origins into an Assembly, and
 * WriteFiles then produces the outputs. A stop raised by a diagnostic arrives as AssemblyStopped
 * and is caught inside Run, so callers see only the ok flag and the error count.
 */
#include "assembler/assembler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>

#include "assembler/context.h"
#include "assembler/declarations.h"
#include "assembler/diagnostics.h"
#include "assembler/outputs.h"
#include "assembler/source_reader.h"
#include "talvor_version.h"

namespace talvor::assembler {
namespace {

// Resets the state each pass depends on: the pass number, the auto-nop flag (set back to its
// option), the do-loop flag and both depth counters. The scanner is then restarted at the start of
// the source and a new image is begun, so pass 2 rebuilds the whole image using the symbol values
// from pass 1.
void RunPass(Context& ctx, int pass) {
    ctx.pass = pass;
    ctx.auto_nops = ctx.options.auto_nops;
    ctx.in_do_loop = false;
    ctx.expression_depth = 0;
    ctx.statement_depth = 0;
    ctx.diagnostics.console() << "\t pass " << pass << " ...\n";
    ctx.scanner.Start();
    ctx.output.StartImage();
    AssembleGlobalStatements(ctx);
    ctx.output.FinishImage();
}

std::vector<formats::Symbol> GlobalSymbols(const SymbolTable& table) {
    std::vector<formats::Symbol> symbols;
    // One entry for each global symbol, in the order ForEach visits them, keeping only name, value
    // and type.
    table.ForEach([&](const Symbol& symbol) {
        symbols.push_back(formats::Symbol{symbol.name, symbol.value, symbol.type});
    });
    return symbols;
}

// Opens the source for reading; the reason when it cannot be read. Only a
// regular file will do: a FIFO or a device would block or never end.
std::optional<std::string> OpenSource(const std::string& name, std::ifstream& source) {
    std::error_code ec;
    // A path that is missing or cannot be examined gives the error_code's message; strerror(errno)
    // is used only when the open itself fails on a regular file.
    const std::filesystem::file_status status = std::filesystem::status(name, ec);
    if (ec) return ec.message();
    if (std::filesystem::is_directory(status)) return "is a directory";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    source.open(name, std::ios::binary);
    if (!source) return std::strerror(errno);
    return std::nullopt;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error code matters: when either path is missing (for example, an output not yet
    // written), equivalent sets ec, and the two paths count as different.
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// Runs the passes and, when they succeed, writes the files; a file that
// cannot be written is reported like any error, at the last token.
class Run {
  public:
    // Declaration order matters here: ctx_ keeps references to *reader_ and diagnostics_, so both
    // must be built before it. A bad_alloc is stored in failed_ rather than thrown, and is
    // reported when Assemble runs.
    Run(const Options& options, std::istream& source, std::ostream& console, std::ostream* errors)
        : options_(options),
          console_(console),
          diagnostics_(console, options.input, options.style, errors) {
        diagnostics_.set_error_limit(options.max_errors);
        // Allocation failures of the two buffers are start-up failures.
        try {
            reader_ = std::make_unique<SourceReader>(source);
        } catch (const std::bad_alloc&) {
            failed_ = "insufficient memory for input buffer ...\n";
            return;
        }
        try {
            ctx_ = std::make_unique<Context>(options_, *reader_, diagnostics_);
        } catch (const std::bad_alloc&) {
            failed_ = "insufficient memory for output buffer ...\n";
        }
    }

    Assembly Assemble() {
        Assembly result;
        try {
            // Reported inside the try, so a start-up failure takes the same AssemblyStopped path
            // as any diagnostic raised during the passes.
            if (failed_) diagnostics_.Fatal(*failed_);
            console_ << '\n';
            try {
                RunPass(*ctx_, 1);
                // Pass 2 would only repeat the errors of pass 1.
                if (options_.passes == 2 && diagnostics_.error_count() == 0) RunPass(*ctx_, 2);
            } catch (const std::bad_alloc&) {
                // Running out of memory during either pass becomes a fatal diagnostic instead of
                // an exception for the caller.
                diagnostics_.Fatal("insufficient memory ...\n");
            }
        } catch (const AssemblyStopped&) {
            // A stopped run: ok stays false and the image, symbols and origins stay empty; only
            // the count is passed on.
            result.errors = diagnostics_.error_count();
            return result;
        }
        // Errors that were skipped over in keep-going mode.
        result.errors = diagnostics_.error_count();
        // Any error at all means no outputs, even when no stop was raised.
        if (result.errors > 0) return result;
        result.ok = true;
        // The words the final pass left in the buffer, because RunPass restarts the image on every
        // pass.
        result.image_words = ctx_->output.Words();
        result.symbols = GlobalSymbols(ctx_->globals);
        const std::span<const Origin> origins = ctx_->output.origins();
        result.origins.assign(origins.begin(), origins.end());
        return result;
    }

    bool WriteFiles(const Assembly& assembly) {
        console_ << '\n';
        // The outputs are built from the Assembly rather than from the Context, so any Assembly
        // produced by Assemble can be written.
        const std::vector<OutputFile> files =
            BuildOutputs(options_, assembly.image_words, assembly.symbols, assembly.origins);
        try {
            // When output_dir is empty, no directory is made.
            if (!options_.output_dir.empty()) {
                std::error_code ec;
                std::filesystem::create_directories(options_.output_dir, ec);
                if (ec) {
                    ctx_->scanner.Error("unable to make output directory " + options_.output_dir +
                                        ": " + ec.message());
                }
            }
            // Every output name is compared with the input before WriteOutputs writes anything.
            for (const OutputFile& file : files) {
                // An input named like one of its outputs would be destroyed.
                if (SameFile(file.name, options_.input)) {
                    ctx_->scanner.Error("output file " + file.name + " would overwrite the source");
                }
            }
            if (std::optional<std::string> error = WriteOutputs(files, console_)) {
                ctx_->scanner.Error("unable to write output file: " + *error);
            }
        } catch (const AssemblyStopped&) {
            return false;
        }
        return true;
    }

  private:
    // A reference: the Options passed in must outlive the Run.
    const Options& options_;
    std::ostream& console_;
    Diagnostics diagnostics_;
    std::unique_ptr<SourceReader> reader_;
    std::unique_ptr<Context> ctx_;
    // Set only by the constructor, with the message for whichever allocation failed.
    std::optional<std::string> failed_;
};

// Keep-going mode ends with how many errors there were, and says when the
// limit cut the run short.
void ReportErrorCount(const Options& options, const Assembly& assembly, std::ostream& console,
                      std::ostream& errors) {
    // A max_errors of 0 means there is no limit. For example, with max_errors 10 and 10 errors,
    // at_limit is true and the line says that the limit stopped the run.
    const bool at_limit = options.max_errors != 0 && assembly.errors >= options.max_errors;
    // Editor style writes to the error stream, without the blank line used for the console.
    std::ostream& out = options.style == DiagnosticStyle::kEditor ? errors : console;
    if (options.style != DiagnosticStyle::kEditor) out << '\n';
    out << options.input << ": " << assembly.errors << (assembly.errors == 1 ? " error" : " errors")
        << (at_limit ? ", stopped at the limit of --max-errors" : "") << ", nothing written\n";
}

}  // namespace

Assembly Assemble(const Options& options, std::istream& source, std::ostream& console,
                  std::ostream* errors) {
    // The same Run as RunQuillon uses, but WriteFiles is never called; errors may be null.
    Run run(options, source, console, errors);
    return run.Assemble();
}

int RunQuillon(std::span<const std::string_view> args, std::ostream& console,
               std::ostream& errors) {
    // --version and --help are looked for among all the arguments before parsing, so they take
    // effect even beside arguments that would not parse.
    for (std::string_view arg : args) {
        if (arg == "--version") {
            console << "quillon (TALVOR kit) " << TALVOR_KIT_VERSION << '\n';
            return 0;
        }
        if (arg == "--help") {
            for (const std::string& line : UsageLines()) console << line << '\n';
            for (const std::string& line : HelpLines()) console << line << '\n';
            return 0;
        }
    }
    const CommandLine command_line = ParseCommandLine(args);
    if (!command_line.options) {
        // Invalid arguments may come without a problem text; the usage lines are printed either
        // way and the exit status is 1.
        if (!command_line.problem.empty()) console << "ERROR: " << command_line.problem << "\n\n";
        for (const std::string& line : UsageLines()) console << line << '\n';
        return 1;
    }
    const Options& options = *command_line.options;
    std::ifstream source;
    // The input is checked and opened before any Run exists, so an unreadable input prints none of
    // the pass lines.
    if (const std::optional<std::string> problem = OpenSource(options.input, source)) {
        // The editor style names the file in front already.
        if (options.style == DiagnosticStyle::kEditor) {
            errors << options.input << ": error: unable to read input file: " << *problem << '\n';
        } else {
            console << "ERROR: unable to read input file " << options.input << ": " << *problem
                    << '\n';
        }
        return 1;
    }
    Run run(options, source, console, &errors);
    const Assembly assembly = run.Assemble();
    if (!assembly.ok) {
        // The error summary appears only in keep-going mode, and only when errors were counted.
        if (options.keep_going && assembly.errors > 0)
            ReportErrorCount(options, assembly, console, errors);
        return 1;
    }
    // Exit status 0 needs both a clean assembly and every output written.
    return run.WriteFiles(assembly) ? 0 : 1;
}

}  // namespace talvor::assembler
