#include "assembler/diagnostics.h"

namespace talvor::assembler {
namespace {
constexpr char kMarker = 0x11;
}

void Diagnostics::EndWithLine(std::string_view line_text) {
    console_ << "\n\n" << line_text << kMarker << "ERROR\n";
    console_.flush();
    throw AssemblyStopped{};
}

void Diagnostics::Error(int line, std::string_view line_text, std::string_view message) {
    console_ << '\n' << input_ << '(' << line << ") : Error : " << message;
    EndWithLine(line_text);
}

void Diagnostics::InputError(int line, std::string_view line_text, std::string_view message) {
    console_ << '\n' << input_ << '(' << line << ") : Input error: " << message;
    EndWithLine(line_text);
}

void Diagnostics::SyntaxError(int line, std::string_view line_text, std::string_view expected) {
    console_ << '\n' << input_ << '(' << line << ") : Syntax error : expected " << expected;
    EndWithLine(line_text);
}

void Diagnostics::Warning(int line, std::string_view message) {
    console_ << '\n' << input_ << '(' << line << ") : Warning : " << message << '\n';
}

void Diagnostics::Fatal(std::string_view text) {
    console_ << "ERROR: " << text;
    console_.flush();
    throw AssemblyStopped{};
}

}  // namespace talvor::assembler
