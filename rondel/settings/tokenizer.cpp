/*
 * Reads a settings file as tokens, with one character of lookahead, and turns value tokens into
 * numbers or strings for the keyword reader. Open resets all reading state, including the
 * abandoned flag. Next skips separators and ";" comments, counting a line at each newline, then
 * picks the token kind from the first character and collects its text. Keyword and the Read*
 * methods each call Next, check the kind, then parse and store the value or report. Every error
 * goes through Report; once the report function refuses, Next yields only the end token until the
 * next Open.
 */
#include "rondel/settings/tokenizer.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <limits>

namespace talvor::settings {
namespace {

bool IsNameStart(int c) {
    return std::isalpha(c) || c == '_';
}
bool IsNameChar(int c) {
    // '/' may continue a name but cannot start one, so "a/b" reads as one name token while "/b"
    // does not.
    return std::isalnum(c) || c == '_' || c == '/';
}
bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
bool IsHexDigit(int c) {
    return std::isxdigit(c) != 0;
}
bool IsSeparator(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Decimal or hexadecimal digits to a value no larger than `max`; false when
// the text is empty or the value does not fit (rather than wrapping).
bool ParseDigits(const std::string& text, int base, uint64_t max, uint64_t* value) {
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char ch : text) {
        // A character below 'a' after tolower gives a negative d, and one past the base gives d >=
        // base; both are refused. For example, "1F" in base 16 gives 1, then 'f' - 'a' + 10 = 15,
        // so v = 31.
        int d = IsDigit(ch) ? ch - '0' : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10;
        if (d < 0 || d >= base) return false;
        v = v * base + d;
        // Checked after every digit: v stays at or below max (at most 2^32 - 1) before the
        // multiply, so v * base + d cannot wrap in 64 bits. For example, "4294967296" is refused
        // at its last digit for the uint32_t limit.
        if (v > max) return false;
    }
    *value = v;
    return true;
}

}  // namespace

Tokenizer::Tokenizer(ReportFn report) : report_(std::move(report)) {}

Tokenizer::~Tokenizer() {
    Close();
}

bool Tokenizer::Open(const std::string& path) {
    if (file_ != nullptr) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    file_ = f;
    // Line numbering starts at 1. A blank lookahead makes the first SkipSeparators read the file's
    // first character without counting a line.
    line_ = 1;
    lookahead_ = ' ';
    kind_ = TokenKind::kOther;
    text_.clear();
    file_name_ = path.substr(0, kMaxTokenLength);
    abandoned_ = false;
    return true;
}

void Tokenizer::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    // A line of -1 marks the tokenizer as closed.
    line_ = -1;
    lookahead_ = ' ';
    kind_ = TokenKind::kOther;
    file_name_.clear();
}

// One character; a CR directly before LF is dropped so that files with
// either line end read the same.
int Tokenizer::ReadChar() {
    if (file_ == nullptr) return EOF;
    int c = std::getc(file_);
    // A CR not followed by LF is returned as itself. It is a separator but not a line end, so only
    // LF advances the line count.
    if (c == '\r') {
        int next = std::getc(file_);
        if (next == '\n') return '\n';
        if (next != EOF) std::ungetc(next, file_);
    }
    return c;
}

void Tokenizer::Collect(int c) {
    // Past kMaxTokenLength the character is dropped and reported, but the caller's loop still
    // consumes the rest of the token. A report function that lets reading go on therefore gets one
    // report for each extra character, and the text stays cut at 255.
    if (text_.size() >= kMaxTokenLength) {
        Report("internal token length exceeded");
        return;
    }
    text_.push_back(static_cast<char>(c));
}

void Tokenizer::SkipSeparators() {
    for (;;) {
        // A ";" comment is skipped up to its newline but not past it, so the next pass counts that
        // line.
        if (IsSeparator(lookahead_)) {
            if (lookahead_ == '\n') ++line_;
            lookahead_ = ReadChar();
        } else if (lookahead_ == ';') {
            while (lookahead_ != '\n' && lookahead_ != EOF) lookahead_ = ReadChar();
        } else {
            return;
        }
    }
}

TokenKind Tokenizer::Next() {
    text_.clear();
    // Once abandoned or closed, no characters are read and only the end token comes back.
    if (abandoned_ || file_ == nullptr) {
        kind_ = TokenKind::kEnd;
        return kind_;
    }
    SkipSeparators();
    int c = lookahead_;
    if (IsNameStart(c)) {
        kind_ = TokenKind::kName;
        while (IsNameChar(lookahead_)) {
            Collect(lookahead_);
            lookahead_ = ReadChar();
        }
    } else if (c == '=') {
        kind_ = TokenKind::kEquals;
        Collect(c);
        lookahead_ = ReadChar();
    } else if (IsDigit(c)) {
        Collect(c);
        lookahead_ = ReadChar();
        // Only a lowercase "0x" starts hex: "0X1" reads as the integer 0 followed by the name
        // "X1". The "0" is cleared so hex text holds only the digits: "0x280" gives kHex "280". A
        // bare "0x" gives kOther with empty text.
        if (c == '0' && lookahead_ == 'x') {
            text_.clear();
            lookahead_ = ReadChar();
            if (IsHexDigit(lookahead_)) {
                kind_ = TokenKind::kHex;
                while (IsHexDigit(lookahead_)) {
                    Collect(lookahead_);
                    lookahead_ = ReadChar();
                }
            } else {
                kind_ = TokenKind::kOther;
            }
        } else {
            kind_ = TokenKind::kInteger;
            while (IsDigit(lookahead_)) {
                Collect(lookahead_);
                lookahead_ = ReadChar();
            }
            // "12.5" becomes kReal. "12." is also kReal with the text "12.". A leading '.' is
            // never a number; it is a one-character kOther token.
            if (lookahead_ == '.') {
                kind_ = TokenKind::kReal;
                Collect(lookahead_);
                lookahead_ = ReadChar();
                while (IsDigit(lookahead_)) {
                    Collect(lookahead_);
                    lookahead_ = ReadChar();
                }
            }
        }
    } else if (c == '"') {
        kind_ = TokenKind::kString;
        lookahead_ = ReadChar();
        // A string ends at its closing quote or at a newline. An unclosed string still comes back
        // as kString with the text gathered so far, after its report.
        while (lookahead_ != '"' && lookahead_ != '\n' && lookahead_ != EOF) {
            Collect(lookahead_);
            lookahead_ = ReadChar();
        }
        if (lookahead_ == '"') {
            lookahead_ = ReadChar();
        } else {
            Report("missing quote on string");
        }
    } else if (c == EOF) {
        // Lookahead is not advanced at EOF, so every further Next returns the end token again.
        kind_ = TokenKind::kEnd;
    } else {
        kind_ = TokenKind::kOther;
        Collect(c);
        lookahead_ = ReadChar();
    }
    return kind_;
}

bool Tokenizer::Is(std::string_view word) const {
    if (word.size() != text_.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(word[i])) !=
            std::tolower(static_cast<unsigned char>(text_[i])))
            return false;
    }
    return true;
}

bool Tokenizer::Keyword(std::string_view word) {
    if (!Is(word)) return false;
    // On success the "=" token has been consumed, and the next Read* call reads the value.
    if (Next() == TokenKind::kEquals) return true;
    Report("expected = sign after " + std::string(word) + " keyword");
    return false;
}

bool Tokenizer::ReadSwitch(int32_t* value, std::string_view message) {
    Next();
    if (Is("ON")) {
        *value = 1;
    } else if (Is("OFF")) {
        *value = 0;
    } else {
        Report(message);
        return false;
    }
    return true;
}

bool Tokenizer::ReadSigned(int32_t* value, std::string_view message) {
    uint64_t v = 0;
    // No integer token starts with a sign, so "-5" is kOther and is reported. Only 0 to INT32_MAX
    // are stored.
    if (Next() != TokenKind::kInteger ||
        !ParseDigits(text_, 10, std::numeric_limits<int32_t>::max(), &v)) {
        Report(message);
        return false;
    }
    *value = static_cast<int32_t>(v);
    return true;
}

bool Tokenizer::ReadUnsigned(uint32_t* value, std::string_view message) {
    uint64_t v = 0;
    if (Next() != TokenKind::kInteger ||
        !ParseDigits(text_, 10, std::numeric_limits<uint32_t>::max(), &v)) {
        Report(message);
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool Tokenizer::ReadHex(uint32_t* value, std::string_view message) {
    uint64_t v = 0;
    if (Next() != TokenKind::kHex ||
        !ParseDigits(text_, 16, std::numeric_limits<uint32_t>::max(), &v)) {
        Report(message);
        return false;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

bool Tokenizer::ReadReal(double* value, std::string_view message) {
    TokenKind k = Next();
    if (k != TokenKind::kInteger && k != TokenKind::kReal) {
        Report(message);
        return false;
    }
    *value = std::strtod(text_.c_str(), nullptr);
    return true;
}

bool Tokenizer::ReadString(std::string* value, std::string_view message) {
    if (Next() != TokenKind::kString) {
        Report(message);
        return false;
    }
    *value = text_;
    return true;
}

bool Tokenizer::Report(std::string_view message) {
    if (abandoned_) return false;
    // With no report function set, every report counts as a refusal.
    bool go_on = report_ ? report_(*this, message) : false;
    if (!go_on) abandoned_ = true;
    return go_on;
}

}  // namespace talvor::settings
