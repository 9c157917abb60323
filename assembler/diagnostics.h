// The assembler's four diagnostic kinds and its fatal messages. Everything
// goes to the console stream; every kind but the warning ends the run, which
// is carried out by throwing AssemblyStopped up to the entry point.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace talvor::assembler {

// Thrown after a run-ending message has been printed; caught at the entry
// point, never seen by callers of the library.
struct AssemblyStopped {};

class Diagnostics {
  public:
    Diagnostics(std::ostream& console, std::string input_as_typed)
        : console_(console), input_(std::move(input_as_typed)) {}

    // `line_text` runs from the start of the line of the token concerned up to
    // and including that token; the marker byte and "ERROR" follow it.
    [[noreturn]] void Error(int line, std::string_view line_text, std::string_view message);
    [[noreturn]] void InputError(int line, std::string_view line_text, std::string_view message);
    [[noreturn]] void SyntaxError(int line, std::string_view line_text, std::string_view expected);
    void Warning(int line, std::string_view message);

    // "ERROR: <text>" exactly as given (start-up failures, buffer overrun).
    [[noreturn]] void Fatal(std::string_view text);

    std::ostream& console() { return console_; }

  private:
    [[noreturn]] void EndWithLine(std::string_view line_text);

    std::ostream& console_;
    std::string input_;
};

}  // namespace talvor::assembler
