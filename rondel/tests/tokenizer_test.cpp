// The settings tokenizer: token kinds, comments, line counting, the token
// length limit and its two messages, both line ends.
#include "rondel/settings/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rondel/tests/temp_dir.h"

namespace talvor::settings {
namespace {

using rondel::testing::TempDir;
using rondel::testing::WriteText;

// One token as the tokenizer left it; defaulted == lets whole token lists be compared.
struct Seen {
    TokenKind kind;
    std::string text;
    int32_t line;
    bool operator==(const Seen&) const = default;
};

struct Reported {
    int32_t line;
    std::string message;
    bool operator==(const Reported&) const = default;
};

// Printers so that gtest shows readable values when two lists differ.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << static_cast<int>(s.kind) << ", \"" << s.text << "\", line " << s.line
              << "}";
}
std::ostream& operator<<(std::ostream& os, const Reported& r) {
    return os << "{line " << r.line << ": " << r.message << "}";
}

// Tokenizes `text` to the end, recording tokens and reports. `go_on` is what
// the report answers (rondel false, scope's OK true).
struct Scan {
    std::vector<Seen> tokens;
    std::vector<Reported> reports;
};

// Each scan runs in its own TempDir, so test.ini never outlives the call.
Scan ScanText(const std::string& text, bool go_on = true) {
    TempDir dir;
    WriteText("test.ini", text);
    Scan scan;
    // The report callback records the tokenizer's line at the moment of the report and answers
    // go_on, which decides whether the tokenizer keeps going.
    Tokenizer tok([&](const Tokenizer& t, std::string_view m) {
        scan.reports.push_back({t.line(), std::string(m)});
        return go_on;
    });
    EXPECT_TRUE(tok.Open("test.ini"));
    while (tok.Next() != TokenKind::kEnd)
        scan.tokens.push_back({tok.kind(), tok.text(), tok.line()});
    // The end token is recorded too, so every expected token list ends with END and its line.
    scan.tokens.push_back({tok.kind(), tok.text(), tok.line()});
    return scan;
}

// One-letter aliases keep the expected token lists short.
constexpr TokenKind N = TokenKind::kName, E = TokenKind::kEquals, H = TokenKind::kHex,
                    I = TokenKind::kInteger, R = TokenKind::kReal, S = TokenKind::kString,
                    O = TokenKind::kOther, END = TokenKind::kEnd;

struct Case {
    const char* name;
    std::string text;
    std::vector<Seen> tokens;
    std::vector<Reported> reports;
};

TEST(SettingsTokenizer, TokenKindsAndEdgeCases) {
    // 300 characters, 45 more than the 255 that fit in a token.
    const std::string long_name(300, 'a');
    const std::vector<Case> cases = {
        {"comments only", "; one\n\n  ; two\n;three", {{END, "", 4}}, {}},
        {"real with comment",
         "SamplingRate=250.5 ; wanted rate\n",
         {{N, "SamplingRate", 1}, {E, "=", 1}, {R, "250.5", 1}, {END, "", 2}},
         {}},
        {"hex",
         "TalvorBaseio = 0x2aF",
         {{N, "TalvorBaseio", 1}, {E, "=", 1}, {H, "2aF", 1}, {END, "", 1}},
         {}},
        {"lone 0x then blank", "0x 5", {{O, "", 1}, {I, "5", 1}, {END, "", 1}}, {}},
        {"capital X is a name", "0X10", {{I, "0", 1}, {N, "X10", 1}, {END, "", 1}}, {}},
        {"real without fraction digits", "12.", {{R, "12.", 1}, {END, "", 1}}, {}},
        {"leading point", ".5", {{O, ".", 1}, {I, "5", 1}, {END, "", 1}}, {}},
        {"exponent is a name", "1e3", {{I, "1", 1}, {N, "e3", 1}, {END, "", 1}}, {}},
        {"negative number", "-12", {{O, "-", 1}, {I, "12", 1}, {END, "", 1}}, {}},
        {"name characters", "_a/b9 x", {{N, "_a/b9", 1}, {N, "x", 1}, {END, "", 1}}, {}},
        {"quoted title keeps blank",
         "Channel 3 = \"Left arm\"",
         {{N, "Channel", 1}, {I, "3", 1}, {E, "=", 1}, {S, "Left arm", 1}, {END, "", 1}},
         {}},
        {"unclosed string",
         "Title = \"abc\nNext",
         {{N, "Title", 1}, {E, "=", 1}, {S, "abc", 1}, {N, "Next", 2}, {END, "", 2}},
         {{1, "missing quote on string"}}},
        {"string does not cross comment", "\"a;b\"", {{S, "a;b", 1}, {END, "", 1}}, {}},
        {"CR LF line ends",
         "A = 1\r\nB = 2\r\n",
         {{N, "A", 1},
          {E, "=", 1},
          {I, "1", 1},
          {N, "B", 2},
          {E, "=", 2},
          {I, "2", 2},
          {END, "", 3}},
         {}},
        {"unclosed string before CR LF",
         "\"ab\r\nX",
         {{S, "ab", 1}, {N, "X", 2}, {END, "", 2}},
         {{1, "missing quote on string"}}},
        {"300-character name",
         long_name + " x",
         {{N, long_name.substr(0, 255), 1}, {N, "x", 1}, {END, "", 1}},
         std::vector<Reported>(45, Reported{1, "internal token length exceeded"})},
    };
    // Each case gets a fresh file and tokenizer; the case name is printed on a mismatch.
    for (const Case& c : cases) {
        const Scan scan = ScanText(c.text);
        EXPECT_EQ(scan.tokens, c.tokens) << c.name;
        EXPECT_EQ(scan.reports, c.reports) << c.name;
    }
}

TEST(SettingsTokenizer, RefusedReportAbandonsTheFile) {
    // rondel's report refuses: one message, then the end token.
    const Scan scan = ScanText(std::string(300, 'b') + " more tokens", false);
    EXPECT_EQ(scan.reports, (std::vector<Reported>{{1, "internal token length exceeded"}}));
    EXPECT_EQ(scan.tokens.back().kind, END);
    EXPECT_EQ(scan.tokens.size(), 2u);
}

// Reads "<value>" with the given reader after "K =".
template <typename T, typename Reader>
std::pair<bool, T> ReadValue(const std::string& value, Reader reader,
                             std::vector<std::string>* reports) {
    // Builds a file "K = <value>", moves to K, lets Keyword accept it and its equals sign, then
    // calls the given member reader with "bad value" as the message; out starts at zero, so a
    // failed read leaves 0 or an empty value.
    TempDir dir;
    WriteText("v.ini", "K = " + value + "\n");
    Tokenizer tok([&](const Tokenizer&, std::string_view m) {
        reports->emplace_back(m);
        return true;
    });
    EXPECT_TRUE(tok.Open("v.ini"));
    tok.Next();
    // The file says "K" while the keyword is "k", so this also relies on Keyword matching without
    // regard to case.
    EXPECT_TRUE(tok.Keyword("k"));
    T out{};
    bool ok = (tok.*reader)(&out, "bad value");
    return {ok, out};
}

TEST(SettingsTokenizer, ValueReaders) {
    struct SwitchCase {
        std::string text;
        bool ok;
        int32_t value;
    };
    // Only on and off in any case are accepted, giving 1 and 0; each refused word produces exactly
    // one report.
    for (const SwitchCase& c : std::vector<SwitchCase>{{"on", true, 1},
                                                       {"On", true, 1},
                                                       {"ON", true, 1},
                                                       {"off", true, 0},
                                                       {"OFF", true, 0},
                                                       {"yes", false, 0},
                                                       {"1", false, 0},
                                                       {"ONE", false, 0}}) {
        std::vector<std::string> reports;
        auto [ok, v] = ReadValue<int32_t>(c.text, &Tokenizer::ReadSwitch, &reports);
        EXPECT_EQ(ok, c.ok) << c.text;
        if (ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        EXPECT_EQ(reports.size(), c.ok ? 0u : 1u) << c.text;
    }
    struct NumberCase {
        std::string text;
        bool signed_ok, unsigned_ok, hex_ok, real_ok;
    };
    // "-42" fails every reader because the minus is a token of its own; "42" fails ReadHex without
    // 0x; 2147483648 is INT32_MAX + 1, so only the unsigned and real readers take it; 4294967296
    // is 2^32 and only the real reader takes it; a quoted "7" is a string and no number reader
    // accepts it.
    for (const NumberCase& c : std::vector<NumberCase>{
             {"42", true, true, false, true},
             {"-42", false, false, false, false},
             {"2.5", false, false, false, true},
             {"0x1F", false, false, true, false},
             {"0x", false, false, false, false},
             {"\"7\"", false, false, false, false},
             {"2147483647", true, true, false, true},
             {"2147483648", false, true, false, true},  // does not fit int32
             {"4294967296", false, false, false, true},
             {"0xFFFFFFFF", false, false, true, false},
             {"0x100000000", false, false, false, false},  // does not fit 32 bits
         }) {
        std::vector<std::string> r;
        EXPECT_EQ((ReadValue<int32_t>(c.text, &Tokenizer::ReadSigned, &r).first), c.signed_ok)
            << c.text;
        EXPECT_EQ((ReadValue<uint32_t>(c.text, &Tokenizer::ReadUnsigned, &r).first), c.unsigned_ok)
            << c.text;
        EXPECT_EQ((ReadValue<uint32_t>(c.text, &Tokenizer::ReadHex, &r).first), c.hex_ok) << c.text;
        EXPECT_EQ((ReadValue<double>(c.text, &Tokenizer::ReadReal, &r).first), c.real_ok) << c.text;
    }
    // Checks the values, not just success: hex digits of either case, a real, a string with its
    // blank, and the largest int32.
    std::vector<std::string> r;
    EXPECT_EQ((ReadValue<uint32_t>("0x2aF", &Tokenizer::ReadHex, &r).second), 0x2AFu);
    EXPECT_EQ((ReadValue<double>("250.5", &Tokenizer::ReadReal, &r).second), 250.5);
    EXPECT_EQ((ReadValue<std::string>("\"a b\"", &Tokenizer::ReadString, &r).second), "a b");
    EXPECT_EQ((ReadValue<int32_t>("2147483647", &Tokenizer::ReadSigned, &r).second), 2147483647);
}

// "channelx" starts with "channel" but is not the word; "CHANNEL 5" is the word in another case
// but has no equals sign after it.
TEST(SettingsTokenizer, KeywordMatchesWholeWordAndWantsEquals) {
    TempDir dir;
    WriteText("k.ini", "channelx = 1\nCHANNEL 5\n");
    std::vector<std::string> reports;
    Tokenizer tok([&](const Tokenizer& t, std::string_view m) {
        reports.push_back(std::to_string(t.line()) + ":" + std::string(m));
        return true;
    });
    ASSERT_TRUE(tok.Open("k.ini"));
    tok.Next();
    EXPECT_FALSE(tok.Is("Channel"));
    // A failed whole-word match must not consume the token or report anything.
    EXPECT_FALSE(tok.Keyword("Channel"));
    EXPECT_EQ(tok.text(), "channelx");  // nothing read
    tok.Next();
    tok.Next();
    tok.Next();
    EXPECT_FALSE(tok.Keyword("Channel"));
    EXPECT_EQ(reports, (std::vector<std::string>{"2:expected = sign after Channel keyword"}));
}

TEST(SettingsTokenizer, OpenAndClose) {
    TempDir dir;
    // No report callback is passed; Open failures here come back only as false.
    Tokenizer tok(nullptr);
    EXPECT_FALSE(tok.Open("missing.ini"));
    std::filesystem::create_directory("dir.ini");
    EXPECT_FALSE(tok.Open("dir.ini"));  // a directory is not a settings file
    WriteText("a.ini", "x");
    ASSERT_TRUE(tok.Open("a.ini"));
    EXPECT_EQ(tok.line(), 1);
    EXPECT_EQ(tok.file_name(), "a.ini");
    // A second Open while a file is open is refused, not a reopen.
    EXPECT_FALSE(tok.Open("a.ini"));  // already open
    tok.Close();
    // Close resets the line to -1 and the file name to empty, and Next then gives only the end
    // token.
    EXPECT_EQ(tok.line(), -1);
    EXPECT_EQ(tok.file_name(), "");
    EXPECT_EQ(tok.Next(), TokenKind::kEnd);
}

}  // namespace
}  // namespace talvor::settings
