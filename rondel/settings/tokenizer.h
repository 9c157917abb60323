#pragma once
// Tokenizer for the acquisition settings files shared by rondel and scope.
// Settings are "Keyword = value" statements, ";" comments to end of line,
// names, "=", 0x hex numbers, integers, reals and quoted strings.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace talvor::settings {

enum class TokenKind : int32_t {
    kEnd = 0,
    kName = 1,
    kEquals = 2,
    kHex = 3,
    kInteger = 4,
    kReal = 5,
    kString = 6,
    kOther = 7,
};

class Tokenizer;

// Called for every error with the tokenizer (file name, line) and the message.
// Returns true to go on reading, false to abandon the file (rondel always
// abandons; scope asks the user).
using ReportFn = std::function<bool(const Tokenizer& tokenizer, std::string_view message)>;

class Tokenizer {
  public:
    static constexpr size_t kMaxTokenLength = 255;

    explicit Tokenizer(ReportFn report);
    ~Tokenizer();
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    // Opens a settings file; false when it cannot be opened for reading or is
    // not a regular file (a directory would otherwise read as an empty file).
    bool Open(const std::string& path);
    bool IsOpen() const { return file_ != nullptr; }
    void Close();

    // Reads the next token and returns its kind.
    TokenKind Next();

    // Whole-word, case-insensitive comparison with the current token's text.
    bool Is(std::string_view word) const;
    // When the current token is `word`: reads the next token and returns true
    // for "=", otherwise reports "expected = sign after <word> keyword".
    // False without reading when the current token is another word.
    bool Keyword(std::string_view word);

    // Value readers: read the next token; when its kind fits, store the value
    // and return true; otherwise report `message`, store nothing, return false.
    bool ReadSwitch(int32_t* value, std::string_view message);
    bool ReadSigned(int32_t* value, std::string_view message);
    bool ReadUnsigned(uint32_t* value, std::string_view message);
    bool ReadHex(uint32_t* value, std::string_view message);
    bool ReadReal(double* value, std::string_view message);
    bool ReadString(std::string* value, std::string_view message);

    bool AtEnd() const { return kind_ == TokenKind::kEnd; }

    // Reports an error at the current line. Once a report has been refused
    // (the report function returned false) the tokenizer is abandoned: no
    // further reports are made and Next() yields the end token.
    bool Report(std::string_view message);
    bool abandoned() const { return abandoned_; }

    TokenKind kind() const { return kind_; }
    const std::string& text() const { return text_; }
    int32_t line() const { return line_; }
    const std::string& file_name() const { return file_name_; }

  private:
    int ReadChar();
    void Collect(int c);
    void SkipSeparators();

    ReportFn report_;
    FILE* file_ = nullptr;
    std::string file_name_;
    std::string text_;
    TokenKind kind_ = TokenKind::kOther;
    int32_t line_ = -1;
    int lookahead_ = ' ';
    bool abandoned_ = false;
};

}  // namespace talvor::settings
