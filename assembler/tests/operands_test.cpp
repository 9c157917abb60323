/*
 * Calls the operand parsers directly on a SourceFixture that scans a short text, rather than
 * through a whole assembly. Each parser takes tokens from the fixture's scanner, so several tests
 * also check the token left current. The fixture carries local and global symbol tables, which
 * name lookups read. A malformed operand throws AssemblyStopped after writing the diagnostic, with
 * the source line echoed, to the fixture's console.
 */
#include "assembler/operands.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

// A register must be the whole token r1 to r22. A leading zero is accepted ("r01" is 1), but "r0",
// "r23", uppercase and trailing letters are not. "pc" is accepted only when allow_pc is true, and
// then gives kPcRegister.
TEST(Operands, CauRegistersAreR1ToR22AsWholeTokens) {
    struct Case {
        std::string text;
        bool allow_pc;
        std::optional<int> number;
    };
    const std::vector<Case> cases = {
        {"r1", false, 1},
        {"r22", false, 22},
        {"r01", false, 1},
        {"r9", false, 9},
        {"r0", false, std::nullopt},
        {"r23", false, std::nullopt},
        {"r123", false, std::nullopt},
        {"R1", false, std::nullopt},
        {"r1x", false, std::nullopt},
        {"r", false, std::nullopt},
        {"pc", false, std::nullopt},
        {"pc", true, kPcRegister},
        {"12", false, std::nullopt},
    };
    for (const Case& c : cases) {
        SourceFixture fixture(c.text);
        EXPECT_EQ(ParseCauRegister(fixture.ctx(), c.allow_pc), c.number) << c.text;
    }
}

// The first call consumes "count", a local register name whose value is 17. The second call sees
// "other", which is only in the global table, and gives nullopt.
TEST(Operands, RegisterNamesComeFromTheLocalTable) {
    SourceFixture fixture("count other");
    Symbol* name = fixture.ctx().locals.Add("count", symbol_type::kRegisterName);
    name->value = 17;
    fixture.ctx().globals.Add("other", symbol_type::kConstant);
    EXPECT_EQ(ParseCauRegister(fixture.ctx()), 17);
    EXPECT_EQ(ParseCauRegister(fixture.ctx()), std::nullopt);  // a global is no register
}

// Unlike CAU registers, an accumulator takes no leading zero: "a01" is refused.
TEST(Operands, AccumulatorsAreA0ToA3) {
    for (const auto& [text, number] :
         std::vector<std::pair<std::string, std::optional<int>>>{{"a0", 0},
                                                                 {"a3", 3},
                                                                 {"a4", std::nullopt},
                                                                 {"a01", std::nullopt},
                                                                 {"A1", std::nullopt}}) {
        SourceFixture fixture(text);
        EXPECT_EQ(ParseAccumulator(fixture.ctx()), number) << text;
    }
}

// "++" or "##" with no register gives index 0, and "##" also sets reverse. A decrement takes no
// index register, so in "r3--r4" the "r4" is left as the next token.
TEST(Operands, MemoryReferencesWithEveryPostModification) {
    struct Case {
        std::string text;  // after the "*"
        MemoryReference ref;
        std::string rest;
    };
    const std::vector<Case> cases = {
        {"r3;", {3, PostModify::kNone, 0, false}, ";"},
        {"r3++;", {3, PostModify::kIncrement, 0, false}, ";"},
        {"r3++r15;", {3, PostModify::kIncrement, 15, false}, ";"},
        {"r3##r15;", {3, PostModify::kIncrement, 15, true}, ";"},
        {"r3##;", {3, PostModify::kIncrement, 0, true}, ";"},
        {"r3--;", {3, PostModify::kDecrement, 0, false}, ";"},
        {"r3--r4", {3, PostModify::kDecrement, 0, false}, "r4"},
        {"r3++ +", {3, PostModify::kIncrement, 0, false}, "+"},
        // Three plus signs in a row are one token, not "++" and "+".
        {"r3+++", {3, PostModify::kNone, 0, false}, "+++"},
    };
    for (const Case& c : cases) {
        SourceFixture fixture(c.text);
        const std::optional<MemoryReference> ref = ParseMemoryReference(fixture.ctx());
        ASSERT_TRUE(ref.has_value()) << c.text;
        EXPECT_EQ(ref->pointer, c.ref.pointer) << c.text;
        EXPECT_EQ(ref->modify, c.ref.modify) << c.text;
        EXPECT_EQ(ref->index, c.ref.index) << c.text;
        EXPECT_EQ(ref->reverse, c.ref.reverse) << c.text;
        EXPECT_EQ(fixture.ctx().scanner.Text(fixture.ctx().scanner.current()), c.rest) << c.text;
    }
    // A number where a pointer register belongs gives no reference at all.
    SourceFixture none("0x10");
    EXPECT_FALSE(ParseMemoryReference(none.ctx()).has_value());
}

// A ";" with no suffix gives kNone without an error. The ParseCauRegister call consumes "r1", so
// the scanner sits on ".q", which is not b, w or l; the parse then throws, and the console shows
// the line up to that point.
TEST(Operands, SizeSuffixes) {
    for (const auto& [text, size] :
         std::vector<std::pair<std::string, SizeSuffix>>{{".b", SizeSuffix::kByte},
                                                         {".w", SizeSuffix::kWord},
                                                         {".l", SizeSuffix::kLong},
                                                         {";", SizeSuffix::kNone}}) {
        SourceFixture fixture(text);
        EXPECT_EQ(ParseSizeSuffix(fixture.ctx()), size) << text;
    }
    SourceFixture bad("r1.q");
    ParseCauRegister(bad.ctx());
    EXPECT_THROW(ParseSizeSuffix(bad.ctx()), AssemblyStopped);
    EXPECT_EQ(bad.console(),
              "\ntest.dsp(1) : Syntax error : expected b w or l with .size operator\n\nr1.q\x11"
              "ERROR\n");
}

}  // namespace
}  // namespace talvor::assembler::testing
