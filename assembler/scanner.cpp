/*
 * Cuts the text held in the SourceReader buffer into tokens, keeping one scanned-ahead token
 * (current) and the last consumed one (previous). Start rewinds and scans the first token, and
 * Consume shifts current into previous and scans the next. The Match helpers test the current
 * token and consume it only on success. Every token is a set of byte offsets into the buffer, so
 * when Peek needs bytes beyond what is buffered, Refill keeps the text from the oldest line still
 * referenced by previous or by a saved mark and moves every stored offset back by the same
 * distance. Mark, Restore and Release keep a stack of saved States for backtracking, and the
 * diagnostic calls rebuild the source line around a token through PlaceOf.
 */
#include "assembler/scanner.h"

#include <cstdio>
#include <string_view>

namespace talvor::assembler {
namespace {

bool IsLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool IsWordChar(unsigned char c) {
    return IsLetter(c) || IsDigit(c) || c == '_';
}
// '*' and '.' can start an operator but not continue one, so "*=" is one token while "=*" scans as
// "=" then "*"; "&~=" is one token because '~' and '=' both continue.
bool IsOperatorStart(unsigned char c) {
    return c != 0 &&
           std::string_view("!#&/<=>^|~+-*.").find(static_cast<char>(c)) != std::string_view::npos;
}
bool IsOperatorContinuation(unsigned char c) {
    return c != 0 &&
           std::string_view("!#&/<=>^|~+-").find(static_cast<char>(c)) != std::string_view::npos;
}
// Any digit, exponent letter or sign after the dot joins the fraction token, so "2.5e-3" is one
// token.
bool IsFractionChar(unsigned char c) {
    return IsDigit(c) || c == 'e' || c == 'E' || c == '+' || c == '-';
}

// Clamps at 0 instead of wrapping, so an offset that lay before the kept text ends at the buffer
// start.
void MoveBack(std::size_t& offset, std::size_t shift) {
    offset = offset >= shift ? offset - shift : 0;
}
// Only offsets change; the token's line number stays valid across refills.
void MoveBack(Token& token, std::size_t shift) {
    MoveBack(token.start, shift);
    MoveBack(token.end, shift);
    MoveBack(token.line_start, shift);
}

}  // namespace

Scanner::Scanner(SourceReader& reader, Diagnostics& diagnostics, bool trace)
    : reader_(reader), diagnostics_(diagnostics), trace_(trace) {}

// token_start_ and undefined_name_ are not part of the snapshot, so Restore leaves them as they
// are.
Scanner::State Scanner::Save() const {
    return State{have_previous_, current_, previous_, pos_, line_start_, line_};
}

void Scanner::Mark() {
    marks_.push_back(Save());
}

// Restoring pops the mark, so each mark is either restored or released once; with no mark held the
// call does nothing.
void Scanner::Restore() {
    if (marks_.empty()) return;
    const State& state = marks_.back();
    have_previous_ = state.have_previous;
    current_ = state.current;
    previous_ = state.previous;
    pos_ = state.pos;
    line_start_ = state.line_start;
    line_ = state.line;
    marks_.pop_back();
}

void Scanner::Release() {
    if (!marks_.empty()) marks_.pop_back();
}

// Scanning the first token here leaves current() valid right after Start, before any Consume.
void Scanner::Start() {
    marks_.clear();
    reader_.Start();
    have_previous_ = false;
    current_ = Token{};
    previous_ = Token{};
    undefined_name_.reset();
    pos_ = 0;
    token_start_ = 0;
    line_start_ = 0;
    line_ = 1;
    ScanToken();
}

// The view is valid only while the token's bytes stay in the buffer; a later Refill can move them.
std::string_view Scanner::Text(const Token& token) const {
    return std::string_view(reader_.data() + token.start, token.end - token.start);
}

std::string_view Scanner::LineUpTo(const Token& token) const {
    return std::string_view(reader_.data() + token.line_start, token.end - token.line_start);
}

std::string_view Scanner::Span(const Token& first, const Token& last) const {
    return std::string_view(reader_.data() + first.start, last.end - first.start);
}

// ScanToken builds this width-1 token over the end-of-text byte when Peek yields that byte, and
// Consume stops scanning once it is current, so the test stays true from then on.
bool Scanner::AtEnd() const {
    return current_.kind == kSingleChar && current_.end == current_.start + 1 &&
           reader_.data()[current_.start] == kEndOfText;
}

// keep is the smallest line start still needed: the previous token's line (Error and Warning quote
// it), else the current scan line, and the same for every mark. Example: keep 40000 makes the
// reader move the text down by 40000, so an offset of 40100 becomes 100. A shift of 0 means keep
// was 0 or the kept lines fill the buffer, and it ends in an input error, since InputError does
// not return.
void Scanner::Refill() {
    std::size_t keep = have_previous_ ? previous_.line_start : line_start_;
    for (const State& mark : marks_) {
        const std::size_t mark_keep =
            mark.have_previous ? mark.previous.line_start : mark.line_start;
        if (mark_keep < keep) keep = mark_keep;
    }
    const std::size_t shift = reader_.Refill(keep);
    if (shift == 0) {
        InputError("source line too long for the input buffer");
    }
    for (State& mark : marks_) {
        MoveBack(mark.current, shift);
        MoveBack(mark.previous, shift);
        MoveBack(mark.pos, shift);
        MoveBack(mark.line_start, shift);
    }
    MoveBack(current_, shift);
    MoveBack(previous_, shift);
    if (undefined_name_) MoveBack(*undefined_name_, shift);
    MoveBack(pos_, shift);
    MoveBack(token_start_, shift);
    MoveBack(line_start_, shift);
}

// Refills as often as needed until the byte at pos_ + ahead is buffered or the source is used up;
// past the last byte it answers kEndOfText, so lookahead never reads beyond end().
unsigned char Scanner::Peek(std::size_t ahead) {
    while (pos_ + ahead >= reader_.end() && !reader_.exhausted()) Refill();
    if (pos_ + ahead >= reader_.end()) return static_cast<unsigned char>(kEndOfText);
    return static_cast<unsigned char>(reader_.data()[pos_ + ahead]);
}

void Scanner::SkipBlanksAndComments() {
    for (;;) {
        const unsigned char c = Peek();
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
        } else if (c == '\n') {
            ++pos_;
            ++line_;
            line_start_ = pos_;
        } else if (c == '/' && Peek(1) == '*') {
            pos_ += 2;
            for (;;) {
                const unsigned char d = Peek();
                if (d == static_cast<unsigned char>(kEndOfText)) {
                    InputError("comment runs into EOF");
                } else if (d == '*' && Peek(1) == '/') {
                    pos_ += 2;
                    break;
                } else if (d == '/' && Peek(1) == '*') {
                    pos_ += 2;
                    InputError("nested comments not allowed");
                } else if (d == '\n') {
                    ++pos_;
                    ++line_;
                    line_start_ = pos_;
                } else {
                    ++pos_;
                }
            }
        } else {
            return;
        }
    }
}

void Scanner::ScanToken() {
    SkipBlanksAndComments();
    // Taken after the skip, so a token never includes leading blanks or comments.
    token_start_ = pos_;
    uint8_t kind = kSingleChar;
    const unsigned char c = Peek();
    if (c == static_cast<unsigned char>(kEndOfText)) {
        // The end of the text is a token that is never passed.
        current_ = Token{kSingleChar, token_start_, token_start_ + 1, line_, line_start_};
        return;
    }
    // Identifiers start with a letter or '_' and continue with word characters.
    if (IsLetter(c) || c == '_') {
        kind = kIdentifier;
        ++pos_;
        while (IsWordChar(Peek())) ++pos_;
    } else if (IsDigit(c)) {
        kind = kNumber;
        ++pos_;
        while (IsWordChar(Peek())) ++pos_;
        if (Peek() == '.' && IsFractionChar(Peek(1))) {
            kind = kFraction;
            ++pos_;
            while (IsFractionChar(Peek())) ++pos_;
        }
    } else if (IsOperatorStart(c)) {
        kind = kOperator;
        ++pos_;
        while (IsOperatorContinuation(Peek())) ++pos_;
    } else {
        // Any other byte, such as '(' or ';', becomes a one-byte kSingleChar token.
        ++pos_;
    }
    current_ = Token{kind, token_start_, pos_, line_, line_start_};
}

// At the end the next scan is skipped, so current stays the end token and further calls keep
// copying it into previous.
void Scanner::Consume() {
    if (trace_) {
        const std::string_view text = Text(current_);
        char head[32];
        // The kind prints as two hex digits, e.g. "0x10" for an identifier.
        std::snprintf(head, sizeof head, "  type = 0x%02X  token = ", current_.kind);
        diagnostics_.console() << head << text << '\n';
    }
    previous_ = current_;
    have_previous_ = true;
    if (!AtEnd()) ScanToken();
}

// Matches only a one-byte token, so MatchChar('+') fails on an operator token such as "+=", and it
// never matches the end token.
bool Scanner::MatchChar(char c) {
    if (current_.end != current_.start + 1 || reader_.data()[current_.start] != c || AtEnd()) {
        return false;
    }
    Consume();
    return true;
}

// Compares the whole token text, so "+" matches a token that is exactly "+", not "++".
bool Scanner::MatchText(std::string_view text) {
    if (AtEnd() || Text(current_) != text) return false;
    Consume();
    return true;
}

// Example: "else if" consumes "else" then "if"; a phrase of only blanks matches with nothing
// consumed.
bool Scanner::MatchPhrase(std::string_view phrase) {
    std::size_t i = 0;
    while (i < phrase.size()) {
        while (i < phrase.size() && phrase[i] == ' ') ++i;
        std::size_t j = i;
        while (j < phrase.size() && phrase[j] != ' ') ++j;
        if (j > i && !MatchText(phrase.substr(i, j - i))) return false;
        i = j;
    }
    return true;
}

// A linear scan: if two entries share a text, the earlier code wins; the end token never matches.
std::optional<int> Scanner::MatchKeyword(std::span<const Keyword> table) {
    if (AtEnd()) return std::nullopt;
    const std::string_view text = Text(current_);
    for (const Keyword& keyword : table) {
        if (keyword.text == text) {
            Consume();
            return keyword.code;
        }
    }
    return std::nullopt;
}

// The line end is found by scanning to '\n' or the end-of-text byte, and a trailing '\r' is
// dropped from the shown line. up_to runs from the line start to the token end. The width is at
// least 1, so a zero-width place such as InputError's still gets a caret.
SourcePlace Scanner::PlaceOf(std::size_t line_start, int line, std::size_t start,
                             std::size_t end) const {
    const char* data = reader_.data();
    std::size_t line_end = line_start;
    while (line_end < reader_.end() && data[line_end] != '\n' && data[line_end] != kEndOfText) {
        ++line_end;
    }
    if (line_end > line_start && data[line_end - 1] == '\r') --line_end;
    SourcePlace place;
    place.line = line;
    place.up_to = std::string_view(data + line_start, end - line_start);
    place.whole_line = std::string_view(data + line_start, line_end - line_start);
    place.column = start - line_start;
    place.width = end > start ? end - start : 1;
    return place;
}

void Scanner::Error(std::string_view message) {
    diagnostics_.Error(
        PlaceOf(previous_.line_start, previous_.line, previous_.start, previous_.end), message);
}

// The undefined-symbol text is used only when the name noted by NoteUndefinedName is the current
// token itself, matched by start offset and line; Refill moves the noted offset with the others so
// the check keeps working.
void Scanner::SyntaxError(std::string_view expected) {
    std::string editor_text;
    if (undefined_name_ && undefined_name_->start == current_.start &&
        undefined_name_->line == current_.line) {
        editor_text = "undefined symbol " + std::string(Text(current_));
    }
    SyntaxError(expected, editor_text);
}

void Scanner::SyntaxError(std::string_view expected, std::string_view editor_text) {
    SourcePlace place = PlaceOf(current_.line_start, current_.line, current_.start, current_.end);
    if (AtEnd()) place.width = 1;  // the end of the text: a caret after the last line
    diagnostics_.SyntaxError(place, expected, editor_text);
}

// Keeps a copy, so later consumption does not clear it; only Start resets it.
void Scanner::NoteUndefinedName() {
    undefined_name_ = current_;
}

void Scanner::Warning(std::string_view message) {
    diagnostics_.Warning(
        PlaceOf(previous_.line_start, previous_.line, previous_.start, previous_.end), message);
}

// Points at the scanning position with zero width rather than at a token, since these errors arise
// between tokens.
void Scanner::InputError(std::string_view message) {
    diagnostics_.InputError(PlaceOf(line_start_, line_, pos_, pos_), message);
}

}  // namespace talvor::assembler
