// The scanner: cuts the text of the input buffer into tokens, one token
// ahead, and the matchers that the parsers use to test and consume it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "assembler/diagnostics.h"
#include "assembler/source_reader.h"

namespace talvor::assembler {

enum TokenKind : uint8_t {
    kSingleChar = 0x00,  // any other character, and the end-of-text byte
    kIdentifier = 0x10,
    kOperator = 0x20,  // a run of operator characters
    kNumber = 0x40,
    kFraction = 0x80,  // a decimal fraction number such as 1.5 or 2.5e-3
};

// Offsets are into the input buffer; the scanner moves them when the buffer
// is refilled.
struct Token {
    uint8_t kind = kSingleChar;
    std::size_t start = 0;
    std::size_t end = 0;
    int line = 1;
    std::size_t line_start = 0;
};

// One entry of a keyword table.
struct Keyword {
    std::string_view text;
    int code;
};

class Scanner {
  public:
    Scanner(SourceReader& reader, Diagnostics& diagnostics, bool trace);

    // Reads the source from its start, line 1, and scans the first token.
    void Start();

    const Token& current() const { return current_; }
    // The token consumed last.
    const Token& previous() const { return previous_; }
    std::string_view Text(const Token& token) const;
    // From the start of the token's line up to and including the token.
    std::string_view LineUpTo(const Token& token) const;
    // The text between two tokens' starts/ends that are both still buffered:
    // from the start of `first` to the end of `last`.
    std::string_view Span(const Token& first, const Token& last) const;

    bool AtEnd() const;
    bool Is(std::string_view text) const { return Text(current_) == text; }
    bool IsKind(TokenKind kind) const { return current_.kind == kind && !AtEnd(); }

    // Consumes the current token (printing it with "/t") and scans the next.
    void Consume();

    // Matchers: on success the token(s) are consumed.
    bool MatchChar(char c);
    bool MatchText(std::string_view text);
    // Blank-separated words against successive tokens; words matched before a
    // mismatch stay consumed.
    bool MatchPhrase(std::string_view phrase);
    // First entry whose text is the current token.
    std::optional<int> MatchKeyword(std::span<const Keyword> table);

    // Backtracking for statements that are tried one way and then another
    // (a floating-point form before a CAU form of the same start): Mark()
    // saves the position, Restore() goes back to it and Release() forgets
    // it, each for the most recent mark. The text from a mark on stays in
    // the buffer until it is released.
    void Mark();
    void Restore();
    void Release();
    // Marks held now, and dropping those made since (after an error).
    std::size_t mark_count() const { return marks_.size(); }
    void DropMarksTo(std::size_t count) {
        if (marks_.size() > count) marks_.resize(count);
    }

    // Diagnostics positioned at the consumed token, the current token or the
    // scanning position, as each kind requires.
    [[noreturn]] void Error(std::string_view message);
    [[noreturn]] void SyntaxError(std::string_view expected);
    // A syntax error whose editor-style text says what is wrong in place of
    // what was expected.
    [[noreturn]] void SyntaxError(std::string_view expected, std::string_view editor_text);
    void Warning(std::string_view message);

    // The current token is a name that no symbol has: a syntax error at it
    // then says "undefined symbol" in the editor style.
    void NoteUndefinedName();

  private:
    void ScanToken();
    void SkipBlanksAndComments();
    [[noreturn]] void InputError(std::string_view message);
    SourcePlace PlaceOf(std::size_t line_start, int line, std::size_t start, std::size_t end) const;
    // The byte `ahead` places after the scanning position, refilling the
    // buffer when the position reaches the end of the data read so far.
    unsigned char Peek(std::size_t ahead = 0);
    void Refill();

    struct State {
        bool have_previous;
        Token current;
        Token previous;
        std::size_t pos;
        std::size_t line_start;
        int line;
    };
    State Save() const;

    SourceReader& reader_;
    std::vector<State> marks_;
    Diagnostics& diagnostics_;
    bool trace_;
    bool have_previous_ = false;
    Token current_;
    Token previous_;
    std::optional<Token> undefined_name_;
    std::size_t pos_ = 0;          // scanning position
    std::size_t token_start_ = 0;  // start of the token being scanned
    std::size_t line_start_ = 0;   // start of the line at the scanning position
    int line_ = 1;
};

}  // namespace talvor::assembler
