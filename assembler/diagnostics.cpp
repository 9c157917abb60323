/*
 * Writes each diagnostic in one of two styles, and ends the run by throwing AssemblyStopped after
 * any message that ends it. Error, InputError and SyntaxError count the error. In the editor style
 * they then write the message, the source line and a caret line to the error stream; in the
 * classic style they write a console line and hand the echoed source to EndWithLine. Warning
 * neither counts nor throws. InputError and Fatal also set stopped_, so CanGoOn refuses to
 * continue even under the limit.
 */
#include "assembler/diagnostics.h"

namespace talvor::assembler {
namespace {

// EndWithLine writes this between the echoed source text and the word ERROR.
constexpr char kMarker = 0x11;

// Blanks up to the column, keeping tabs so the caret lines up under the
// source line however tabs are shown.
std::string CaretLine(const SourcePlace& place) {
    std::string caret;
    // The bound on whole_line keeps a column past the buffered text from indexing out of it; for
    // whole_line "\tab" and column 3 the loop yields "\t  ", and the caret follows.
    for (std::size_t i = 0; i < place.column && i < place.whole_line.size(); ++i) {
        caret += place.whole_line[i] == '\t' ? '\t' : ' ';
    }
    caret += '^';
    // A width of 3 gives "^~~"; a width of 0 or 1 gives the caret alone.
    if (place.width > 1) caret.append(place.width - 1, '~');
    return caret;
}

// A fatal message without the line end and the trailing " ..." of the
// classic form.
std::string_view Bare(std::string_view text) {
    // Every trailing newline, space and dot is stripped, so "too many hex digits ...\n" becomes
    // "too many hex digits".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '.')) {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

void Diagnostics::EndWithLine(std::string_view line_text) {
    // Classic ending: a blank line, the source from the start of the line through the token, the
    // marker and ERROR.
    console_ << "\n\n" << line_text << kMarker << "ERROR\n";
    console_.flush();
    throw AssemblyStopped{};
}

void Diagnostics::EditorMessage(const SourcePlace& place, std::string_view kind,
                                std::string_view text) {
    errors_ << input_ << ':' << place.line;
    // The column is a zero-based offset, so it is printed plus one.
    if (columns_) errors_ << ':' << place.column + 1;
    errors_ << ": " << kind << ": " << text << '\n'
            << place.whole_line << '\n'
            << CaretLine(place) << '\n';
    errors_.flush();
}

void Diagnostics::Error(const SourcePlace& place, std::string_view message) {
    ++error_count_;
    if (style_ == DiagnosticStyle::kEditor) {
        EditorMessage(place, "error", message);
        throw AssemblyStopped{};
    }
    console_ << '\n' << input_ << '(' << place.line << ") : Error : " << message;
    EndWithLine(place.up_to);
}

void Diagnostics::InputError(const SourcePlace& place, std::string_view message) {
    // The scanner stopped inside a comment: there is no next statement to
    // go on from.
    ++error_count_;
    // Set even below the error limit, because the scanner cannot be resumed after this fault.
    stopped_ = true;
    if (style_ == DiagnosticStyle::kEditor) {
        EditorMessage(place, "error", message);
        throw AssemblyStopped{};
    }
    console_ << '\n' << input_ << '(' << place.line << ") : Input error: " << message;
    EndWithLine(place.up_to);
}

void Diagnostics::SyntaxError(const SourcePlace& place, std::string_view expected,
                              std::string_view editor_text) {
    ++error_count_;
    if (style_ == DiagnosticStyle::kEditor) {
        // With no editor text, the classic phrase is reused, for example "expected terminating ;".
        const std::string text =
            editor_text.empty() ? "expected " + std::string(expected) : std::string(editor_text);
        EditorMessage(place, "error", text);
        throw AssemblyStopped{};
    }
    console_ << '\n' << input_ << '(' << place.line << ") : Syntax error : expected " << expected;
    EndWithLine(place.up_to);
}

void Diagnostics::Warning(const SourcePlace& place, std::string_view message) {
    // Warnings leave error_count_ untouched; the classic form ends its own line because no
    // EndWithLine follows.
    if (style_ == DiagnosticStyle::kEditor) return EditorMessage(place, "warning", message);
    console_ << '\n' << input_ << '(' << place.line << ") : Warning : " << message << '\n';
}

void Diagnostics::Fatal(std::string_view text) {
    ++error_count_;
    stopped_ = true;
    if (style_ == DiagnosticStyle::kEditor) {
        // A fatal message has no source place, so only the file name prefixes it.
        errors_ << input_ << ": error: " << Bare(text) << '\n';
        errors_.flush();
    } else {
        console_ << "ERROR: " << text;
        console_.flush();
    }
    throw AssemblyStopped{};
}

}  // namespace talvor::assembler
