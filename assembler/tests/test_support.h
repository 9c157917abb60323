// Helpers: assemble a source text in process, and run the real program on
// real files in a private temporary directory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/context.h"

namespace talvor::assembler::testing {

struct Result {
    bool ok = false;
    std::string console;
    std::vector<uint32_t> words;  // the whole image, magic to terminator
    std::vector<formats::Symbol> symbols;

    // The data words of the image (the image's record headers removed).
    std::vector<uint32_t> Code() const;
    // Value of a global symbol; fails the test when it is missing.
    uint32_t Value(const std::string& name) const;
    // The first diagnostic line ("file(N) : ...") or "" when none.
    std::string Diagnostic() const;
};

Result Assemble(const std::string& source, Options options = {});
Result Assemble2(const std::string& source);  // two passes

// A function body and the code words it must assemble to.
struct WordCase {
    std::string body;
    std::vector<uint32_t> code;
};
// A function body and the diagnostic it must end with, from the kind on
// (for example "Error : constant is too large").
struct ErrorCase {
    std::string body;
    std::string diagnostic;
};
// Each body inside "f { ... }".
void ExpectWords(const std::vector<WordCase>& cases, const Options& options = {});
void ExpectErrors(const std::vector<ErrorCase>& cases, const Options& options = {});

// A Context over a source text, started at its first token, for operand and
// expression parsers.
class SourceFixture {
  public:
    explicit SourceFixture(const std::string& source, Options options = {});
    Context& ctx() { return *ctx_; }
    std::string console() const { return console_.str(); }

  private:
    Options options_;
    std::istringstream source_;
    std::ostringstream console_;
    Diagnostics diagnostics_;
    SourceReader reader_;
    std::unique_ptr<Context> ctx_;
};

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    void Write(const std::string& name, const std::string& contents) const;
    std::string Read(const std::string& name) const;
    bool Has(const std::string& name) const;
    std::vector<std::string> Files() const;

  private:
    std::filesystem::path path_;
};

struct ProgramRun {
    int status = -1;
    std::string output;
    std::string errors;  // standard error, when kept apart
};

// Runs the quillon binary in `dir` with the arguments; standard output and
// standard error together in `output`.
ProgramRun RunProgram(const TempDir& dir, const std::vector<std::string>& args);
// The same with standard error kept apart in `errors`.
ProgramRun RunProgramSplit(const TempDir& dir, const std::vector<std::string>& args);

}  // namespace talvor::assembler::testing
