// The assembler's four diagnostic kinds and its fatal messages. Every kind
// but the warning ends the run, which is carried out by throwing
// AssemblyStopped up to the entry point.
//
// In keep-going mode (an error limit other than 1) the statement parsers
// catch AssemblyStopped, skip to the next statement and go on while
// CanGoOn() says so; nothing is written after any error.
//
// Two styles: the classic one on the console, as the program always printed
// them, and the editor style ("file:line: error: text", the source line and
// a caret under the place) on the error stream, which editors and build
// tools read.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

namespace talvor::assembler {

// Thrown after a run-ending message has been printed; caught at the entry
// point, never seen by callers of the library.
struct AssemblyStopped {};

enum class DiagnosticStyle { kClassic, kEditor };

// Where a diagnostic points in the source.
struct SourcePlace {
    int line = 1;
    std::string_view up_to;       // from the start of the line through the token
    std::string_view whole_line;  // the whole line as far as it is buffered
    std::size_t column = 0;       // offset of the place in the line
    std::size_t width = 1;        // characters the caret marks
};

class Diagnostics {
  public:
    Diagnostics(std::ostream& console, std::string input_as_typed,
                DiagnosticStyle style = DiagnosticStyle::kClassic, std::ostream* errors = nullptr)
        : console_(console),
          errors_(errors != nullptr ? *errors : console),
          input_(std::move(input_as_typed)),
          style_(style) {}

    [[noreturn]] void Error(const SourcePlace& place, std::string_view message);
    [[noreturn]] void InputError(const SourcePlace& place, std::string_view message);
    // `editor_text`, when not empty, says in the editor style what went
    // wrong in place of "expected ..." (an undefined or duplicate name).
    [[noreturn]] void SyntaxError(const SourcePlace& place, std::string_view expected,
                                  std::string_view editor_text = {});
    void Warning(const SourcePlace& place, std::string_view message);

    // "ERROR: <text>" exactly as given (start-up failures, buffer overrun);
    // in the editor style "<file>: error: <text>".
    [[noreturn]] void Fatal(std::string_view text);

    std::ostream& console() { return console_; }

    // Errors reported before the run stops: 1 (the default) stops at the
    // first, 0 never stops early. Any limit but 1 also adds the column to
    // the editor style ("file:line:column: error: text").
    void set_error_limit(int limit) {
        error_limit_ = limit;
        columns_ = limit != 1;
    }
    int error_count() const { return error_count_; }
    bool limit_reached() const { return error_limit_ != 0 && error_count_ >= error_limit_; }
    // Whether a parser may skip the failed statement and go on: within the
    // limit, and no fault that leaves the scanner unusable (input errors,
    // fatal messages).
    bool CanGoOn() const { return !stopped_ && !limit_reached(); }

  private:
    [[noreturn]] void EndWithLine(std::string_view line_text);
    void EditorMessage(const SourcePlace& place, std::string_view kind, std::string_view text);

    std::ostream& console_;
    std::ostream& errors_;
    std::string input_;
    DiagnosticStyle style_;
    int error_limit_ = 1;
    int error_count_ = 0;
    bool columns_ = false;
    bool stopped_ = false;
};

}  // namespace talvor::assembler
