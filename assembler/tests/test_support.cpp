/*
 * Runs the library assembler over source held in memory under the name test.dsp and gathers
 * success, console text, image words and symbols into a Result. Result's Code, Value and
 * Diagnostic methods read those back, and ExpectWords and ExpectErrors run tables of bodies
 * through Assemble. SourceFixture builds a started Context directly for scanner tests. TempDir and
 * RunProgram run the program at QUILLON_PATH through the shell inside a temporary directory and
 * capture its output and exit status.
 */
#include "assembler/tests/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace talvor::assembler::testing {

// Skips the first word, then reads two-word records whose second word, a byte count divided by 4,
// gives the number of code words that follow. It stops at a 0xFFFFFFFF word or the end, and the
// records are concatenated. For example, {h, x, 8, w1, w2, 0xFFFFFFFF} gives {w1, w2}.
std::vector<uint32_t> Result::Code() const {
    std::vector<uint32_t> code;
    std::size_t i = 1;
    while (i + 1 < words.size() && words[i] != 0xFFFFFFFFu) {
        const uint32_t count = words[i + 1] / 4;
        i += 2;
        for (uint32_t k = 0; k < count && i < words.size(); ++k) code.push_back(words[i++]);
    }
    return code;
}

uint32_t Result::Value(const std::string& name) const {
    for (const formats::Symbol& symbol : symbols) {
        if (symbol.name == name) return symbol.value;
    }
    // A missing name records a non-fatal failure and returns 0.
    ADD_FAILURE() << "no symbol " << name;
    return 0;
}

std::string Result::Diagnostic() const {
    const std::size_t start = console.find("test.dsp(");
    if (start == std::string::npos) return "";
    // Takes the first line starting with "test.dsp(", up to its newline or the end of the console;
    // returns an empty string when no such line exists.
    return console.substr(start, console.find('\n', start) - start);
}

void ExpectWords(const std::vector<WordCase>& cases, const Options& options) {
    for (const WordCase& c : cases) {
        const Result result = Assemble("f { " + c.body + " }", options);
        EXPECT_TRUE(result.ok) << c.body << "\n" << result.console;
        EXPECT_EQ(result.Code(), c.code) << c.body;
    }
}

void ExpectErrors(const std::vector<ErrorCase>& cases, const Options& options) {
    for (const ErrorCase& c : cases) {
        const Result result = Assemble("f { " + c.body + " }", options);
        EXPECT_FALSE(result.ok) << c.body;
        const std::string diagnostic = result.Diagnostic();
        const std::size_t kind = diagnostic.find(") : ");
        // When the "test.dsp(N) : " prefix is absent, the whole diagnostic, possibly empty, is
        // compared.
        EXPECT_EQ(kind == std::string::npos ? diagnostic : diagnostic.substr(kind + 4),
                  c.diagnostic)
            << c.body;
    }
}

Result Assemble(const std::string& source, Options options) {
    // options is a copy, so the caller's value is untouched, and the fixed name gives Diagnostic
    // its prefix.
    options.input = "test.dsp";
    std::istringstream in(source);
    std::ostringstream console;
    const Assembly assembly = talvor::assembler::Assemble(options, in, console);
    return Result{assembly.ok, console.str(), assembly.image_words, assembly.symbols};
}

Result Assemble2(const std::string& source) {
    Options options;
    options.passes = 2;
    return Assemble(source, options);
}

SourceFixture::SourceFixture(const std::string& source, Options options)
    : options_(std::move(options)),
      source_(source),
      diagnostics_(console_, "test.dsp"),
      reader_(source_) {
    ctx_ = std::make_unique<Context>(options_, reader_, diagnostics_);
    ctx_->scanner.Start();
    ctx_->output.StartImage();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-XXXXXX").string();
    // mkdtemp replaces XXXXXX with unique characters and creates the directory; a failure is
    // recorded, and path_ still keeps the pattern.
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added back first, so remove_all can empty directories a test made
    // read-only. The error_code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& name, const std::string& contents) const {
    std::ofstream out(path_ / name, std::ios::binary);
    out << contents;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool TempDir::Has(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

std::vector<std::string> TempDir::Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

namespace {
// Wraps the argument in single quotes and writes each embedded quote as '\'', so the shell passes
// it as one word; it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}
}  // namespace

namespace {
ProgramRun Run(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& error_redirect) {
    std::string command = "cd " + Quote(dir.path().string()) + " && " + Quote(QUILLON_PATH);
    for (const std::string& arg : args) command.append(" ").append(Quote(arg));
    command.append(" ").append(error_redirect);
    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[4096];
    std::size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) run.output.append(chunk, got);
    const int status = pclose(pipe);
    // A run that did not exit normally, for example because of a signal, gets status -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
}  // namespace

ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args) {
    return Run(dir, args, "2>&1");
}

ProgramRun RunProgramSplit(const TempDir& dir, const std::vector<std::string>& args) {
    // Standard error goes to a file beside the directory, not in it.
    const std::string errors_file = dir.path().string() + ".stderr";
    ProgramRun run = Run(dir, args, "2>" + Quote(errors_file));
    std::ifstream in(errors_file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    std::remove(errors_file.c_str());
    return run;
}

}  // namespace talvor::assembler::testing
