// The ".dss" reader and the two lookups.
#include "monitor/symbol_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace talvor::monitor {
namespace {

class SymbolTableTest : public ::testing::Test {
  protected:
    // The path depends only on the process id, so each call overwrites the same file and TearDown
    // removes it.
    std::string file(const std::string& content) {
        path_ = (std::filesystem::temp_directory_path() /
                 ("varnel-symbols-" + std::to_string(::getpid()) + ".dss"))
                    .string();
        std::ofstream(path_, std::ios::binary) << content;
        return path_;
    }
    void TearDown() override { std::filesystem::remove(path_); }

    // Builds one record: the name left-justified in 25 columns and the value as eight uppercase
    // hex digits, then the type text, so "main", 0x100 and "FUNC (0040)" give "  main…
    // 00000100    FUNC (0040)".
    static std::string line(const std::string& name, uint32_t value, const char* type) {
        char text[160];
        std::snprintf(text, sizeof text, "  %-25s     %08lX    %s\n", name.c_str(),
                      static_cast<unsigned long>(value), type);
        return text;
    }

    std::string path_;
    SymbolTable table_;
};

const std::string kHeader = "Global symbol values from prog.dsp\n\n";

TEST_F(SymbolTableTest, SortsByValueKeepingFileOrderAmongEqualValues) {
    // The two 0x100 entries keep their file order ahead of 0x200 and 0x300, which shows the sort
    // is stable.
    std::string text = kHeader + line("zeta", 0x300, "FUNC (0040)") +
                       line("second", 0x100, "WORD (0004)") + line("third", 0x100, "GOTO (0080)") +
                       line("alpha", 0x200, "LONG (0008)") + "\n\n";
    ASSERT_TRUE(table_.read_file(file(text)));
    std::vector<std::string> names;
    for (const auto& entry : table_.entries()) names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"second", "third", "alpha", "zeta"}));
    // The flags come from the hex in parentheses, so "(0080)" gives 0x80.
    EXPECT_EQ(table_.entries()[1].flags, 0x80u);
}

TEST_F(SymbolTableTest, EqualValuesTheSearchMeetsTheFirstItFindsAndLooksNoFurther) {
    // Three entries: the search's first probe is index 1, "word_at_100".
    std::string text = kHeader + line("func_at_100", 0x100, "FUNC (0040)") +
                       line("word_at_100", 0x100, "WORD (0004)") +
                       line("end", 0x200, "GOTO (0080)");
    ASSERT_TRUE(table_.read_file(file(text)));
    // name_at finds a name only at the exact value, and only when the entry's flags share a bit
    // with the mask.
    EXPECT_EQ(table_.name_at(0x100, kDataSymbols), "word_at_100");
    EXPECT_EQ(table_.name_at(0x100, kCodeSymbols), "")
        << "the code symbol of equal value is not looked at";
    EXPECT_EQ(table_.name_at(0x200, kCodeSymbols), "end");
    EXPECT_EQ(table_.name_at(0x200, kDataSymbols), "") << "flags must share a bit with the mask";
    EXPECT_EQ(table_.name_at(0x0FC, kDataSymbols), "") << "below the first";
    EXPECT_EQ(table_.name_at(0x204, kCodeSymbols), "") << "above the last";
    // 0x180 lies between two entries, and no nearest symbol is given for it.
    EXPECT_EQ(table_.name_at(0x180, kCodeSymbols), "") << "between two";
}

TEST_F(SymbolTableTest, FindIsExactAndCaseSensitive) {
    ASSERT_TRUE(table_.read_file(
        file(kHeader + line("main", 0x100, "FUNC (0040)") + line("main", 0x50, "GOTO (0080)"))));
    ASSERT_NE(table_.find("main"), nullptr);
    // Both entries are named main; sorting puts 0x50 first, and find returns the first match in
    // sorted order.
    EXPECT_EQ(table_.find("main")->value, 0x50u) << "first in table order (sorted)";
    EXPECT_EQ(table_.find("Main"), nullptr);
    EXPECT_EQ(table_.find("mai"), nullptr);
}

TEST_F(SymbolTableTest, NoTypeLineEndsTheTableThere) {
    // The record without parenthesised flags stops reading, yet the one entry before it is kept
    // and the call succeeds.
    std::string text = kHeader + line("before", 0x10, "LONG (0008)") +
                       line("odd", 0x20, "  NO TYPE  ") + line("after", 0x30, "LONG (0008)");
    EXPECT_TRUE(table_.read_file(file(text))) << "one entry was stored";
    ASSERT_EQ(table_.entries().size(), 1u);
    EXPECT_EQ(table_.entries()[0].name, "before");
}

TEST_F(SymbolTableTest, AcceptsCrLfAndCutsAtThreeHundred) {
    std::string text = "Global symbol values from big.dsp\r\n\r\n";
    // The values run from 1000 down to 691; only s0 to s299 (1000 down to 701) are kept, and
    // sorting puts s299 at 701 first and s0 at 1000 last.
    for (int i = 0; i < 310; ++i) {
        std::string l = line(std::string("s").append(std::to_string(i)),
                             static_cast<uint32_t>(1000 - i), "WORD (0004)");
        // The carriage return goes in before the trailing newline, which turns the record into a
        // CRLF line.
        l.insert(l.end() - 1, '\r');
        text += l;
    }
    ASSERT_TRUE(table_.read_file(file(text)));
    ASSERT_EQ(table_.entries().size(), 300u);
    EXPECT_EQ(table_.entries().front().name, "s299") << "the first 300 in file order, then sorted";
    EXPECT_EQ(table_.entries().back().name, "s0");
}

TEST_F(SymbolTableTest, WhatIsNotASymbolFile) {
    table_.read_file(file(kHeader + line("kept", 4, "LONG (0008)")));
    ASSERT_EQ(table_.entries().size(), 1u);

    // A missing file and a wrong first line are both refused before the existing entries are
    // touched.
    EXPECT_FALSE(table_.read_file("/nonexistent/prog.dss"));
    EXPECT_FALSE(table_.read_file(file("Global symbols from prog.dsp\n")));
    EXPECT_EQ(table_.entries().size(), 1u) << "a refused file leaves the table alone";

    EXPECT_TRUE(table_.read_file(file(kHeader + "\n\n"))) << "header only: an empty table";
    EXPECT_TRUE(table_.empty());

    table_.read_file(file(kHeader + line("kept", 4, "LONG (0008)")));
    // Here the header matches, so the table is already cleared when the garbage line makes the
    // read fail.
    EXPECT_FALSE(table_.read_file(file(kHeader + "garbage here (x)\n")))
        << "no good record and not at the end";
    EXPECT_TRUE(table_.empty()) << "already emptied";
}

TEST_F(SymbolTableTest, OverlongTypeWordIsBoundedNotOverrun) {
    // The only check is that reading ends with at most one entry when the type word is 4000
    // characters long.
    std::string text = kHeader + "  name     00000010    " + std::string(4000, 'X') + " (0008)\n";
    table_.read_file(file(text));
    EXPECT_LE(table_.entries().size(), 1u);
}

}  // namespace
}  // namespace talvor::monitor
