// Consistency of the instruction-set definition: the tables must agree with
// one another, since the decoder, assembler and simulator all trust them.
#include "isa/isa.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace talvor::isa {
namespace {

// Counts the named codes among all 32 and expects 22, one per register number, so no code carries
// a name without a number. The loop then checks each rN both ways and keeps its code off 15 and 0,
// which base fields read as "pc" and "no base".
TEST(RegisterCodes, NumbersAndNamesAgree) {
    int named_codes = 0;
    // Adding a bool adds 1 per named code.
    for (uint32_t code = 0; code < 32; ++code) named_codes += !IsInvalid(CauRegisterName(code));
    EXPECT_EQ(named_codes, kLastCauRegister);

    for (int n = kFirstCauRegister; n <= kLastCauRegister; ++n) {
        const int code = CauRegisterCode(n);
        ASSERT_GE(code, 0) << n;
        ASSERT_FALSE(IsInvalid(CauRegisterName(code))) << n;
        EXPECT_EQ(std::string(CauRegisterName(code)), std::string("r").append(std::to_string(n)));
        EXPECT_EQ(CauRegisterNumber(code), n);
        EXPECT_NE(static_cast<uint32_t>(code), kPcCode);
        EXPECT_NE(static_cast<uint32_t>(code), kNoBaseCode);
    }
    // 0 is rejected by the range check, not by the kNoCode entry at index 0.
    for (int n : {-1, 0, 23, 100}) EXPECT_EQ(CauRegisterCode(n), kNoCode) << n;
    // Spot checks where number and code differ: r15 skips codes 15 and 16 to land on 17.
    EXPECT_EQ(CauRegisterCode(15), 17);
    EXPECT_EQ(CauRegisterCode(20), 24);
    EXPECT_EQ(CauRegisterCode(22), 29);
    EXPECT_EQ(std::string(BaseRegisterName(kPcCode)), "pc");
    // Code 15 has a name only through BaseRegisterName; no table entry equals it, so
    // CauRegisterNumber falls through to 0.
    EXPECT_TRUE(IsInvalid(CauRegisterName(kPcCode)));
    EXPECT_EQ(CauRegisterNumber(kPcCode), 0);
}

TEST(RegisterCodes, DauPointerAndIncrementRegisters) {
    for (int n = 1; n <= 14; ++n) {
        EXPECT_EQ(std::string(Lookup(kDauPointerNames, DauPointerCode(n))),
                  std::string("r").append(std::to_string(n)));
    }
    EXPECT_EQ(DauPointerCode(15), kNoCode);
    // Increment registers map r15..r19 onto codes 1..5: r17 gives 17 - 15 + 1 = 3, and entry 3
    // reads "++r17".
    for (int n = 15; n <= 19; ++n) {
        EXPECT_EQ(std::string(Lookup(kDauIncrementNames, DauIncrementRegisterCode(n))),
                  std::string("++r").append(std::to_string(n)));
    }
    // 14 and 20 sit just outside the increment range.
    EXPECT_EQ(DauIncrementRegisterCode(14), kNoCode);
    EXPECT_EQ(DauIncrementRegisterCode(20), kNoCode);
}

// FindCode returns the first match, so a name repeated at a later code returns the earlier code
// and fails here; invalid entries are skipped because they are not names.
template <std::size_t N>
void ExpectUniqueAndFindable(const NameTable<N>& table, const char* what) {
    for (std::size_t code = 0; code < N; ++code) {
        if (IsInvalid(table[code])) continue;
        EXPECT_EQ(FindCode(table, table[code]), static_cast<int>(code)) << what << " " << code;
    }
}

TEST(NameTables, EveryNameMapsBackToItsOwnCode) {
    ExpectUniqueAndFindable(kCauRegisterNames, "cau register");
    ExpectUniqueAndFindable(kIoRegisterNames, "io register");
    ExpectUniqueAndFindable(kConditionNames, "condition");
    ExpectUniqueAndFindable(kAccumulatorNames, "accumulator");
    ExpectUniqueAndFindable(kMultiplicandNames, "multiplicand");
    ExpectUniqueAndFindable(kDauPointerNames, "dau pointer");
    ExpectUniqueAndFindable(kDauIncrementNames, "dau increment");
    ExpectUniqueAndFindable(kDauSourceRegisterNames, "dau source");
    ExpectUniqueAndFindable(kDauResultRegisterNames, "dau result");
    ExpectUniqueAndFindable(kSpecialFunctionNames, "special function");
    ExpectUniqueAndFindable(kSizeSuffixNames, "size suffix");
    EXPECT_EQ(FindCode(kConditionNames, "nosuch"), -1);
    // 64 is one past the end of the 64-entry table, so Lookup's range check yields kInvalid.
    EXPECT_TRUE(IsInvalid(Lookup(kConditionNames, 64)));
}

TEST(NameTables, EnumeratedCodesMatchTheirNames) {
    const std::pair<uint32_t, const char*> io[] = {
        {kIoIbuf, "ibuf"}, {kIoObuf, "obuf"}, {kIoPdr, "pdr"}, {kIoPiop, "piop"},
        {kIoPdr2, "pdr2"}, {kIoPir, "pir"},   {kIoPcw, "pcw"}};
    for (auto [code, name] : io) {
        EXPECT_EQ(FindCode(kIoRegisterNames, name), static_cast<int>(code)) << name;
        ASSERT_NE(FindIoRegister(code), nullptr) << name;
    }
    // 7 has no entry in kIoRegisters.
    EXPECT_EQ(FindIoRegister(7), nullptr);
    const std::pair<uint32_t, const char*> functions[] = {{kFunctionIc, "ic"},
                                                          {kFunctionFloat, "float"},
                                                          {kFunctionIfagt, "ifagt"},
                                                          {kFunctionFloat24, "float24"},
                                                          {kFunctionSeed, "seed"}};
    for (auto [code, name] : functions) {
        EXPECT_EQ(FindCode(kSpecialFunctionNames, name), static_cast<int>(code)) << name;
    }
    EXPECT_EQ(std::string(kDauSourceRegisterNames[kDauSourceIbuf]), "ibuf");
    EXPECT_EQ(std::string(kDauResultRegisterNames[kDauResultObuf]), "obuf = ");
    EXPECT_EQ(std::string(kDauResultRegisterNames[kDauResultNone]), "");
    EXPECT_EQ(std::string(kMultiplicandNames[kMultiplicandZero]), "0.0");
    // Code 6 marks form D by its group, so it has no multiplicand name.
    EXPECT_TRUE(IsInvalid(kMultiplicandNames[kMultiplicandFormD]));
}

// The fields of each format must not overlap and must cover exactly the bits
// the format uses; a slip in one bit position would show here.
void ExpectTiling(std::initializer_list<Field> fields, uint32_t expected, const char* what) {
    // Bits already in seen when a field is added mean two fields overlap; the final compare checks
    // coverage.
    uint32_t seen = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(seen & f.WordMask(), 0u) << what << ": overlap at bit " << f.low;
        seen |= f.WordMask();
    }
    EXPECT_EQ(seen, expected) << what;
}

TEST(Fields, FormatsTileTheirBits) {
    // The group is only bits 31..27 here because the condition reaches into bit 26.
    ExpectTiling({Bits(31, 27), branch::kCondition, branch::kBase, branch::kOffset}, 0xFFFFFFFFu,
                 "branch");
    ExpectTiling({common::kGroup, common::kRegister, common::kBase, common::kN16}, 0xFFFFFFFFu,
                 "register + target");
    ExpectTiling({common::kGroup, load16::kDestination, load16::kControlValue}, 0xFFFFFFFFu, "ioc");
    ExpectTiling(
        {cau::kExtended, Bits(30, 26), cau::kImmediateForm, cau::kOperation, cau::kDestination,
         cau::kCondition, cau::kHasSource1, cau::kConditional, cau::kSource2, cau::kSource1},
        0xFFFFFFFFu, "cau register form");
    // Bits(15, 11) lies between kRegister and kReverse and is listed so the coverage compare can
    // be exact.
    ExpectTiling({common::kGroup, load_store::kRegisterForm, load_store::kStore, load_store::kSize,
                  load_store::kIndirect, load_store::kRegister, Bits(15, 11), load_store::kReverse,
                  load_store::kPointer, load_store::kIncrement},
                 0xFFFFFFFFu, "load/store indirect");
    // DAU groups are bits 31..29 plus M in 28..26.
    ExpectTiling({Bits(31, 29), dau::kMultiplicand, dau::kZReverse, dau::kNegate, dau::kSign,
                  dau::kAccumulator, dau::kXPointer, dau::kXIncrement, dau::kYPointer,
                  dau::kYIncrement, dau::kZPointer, dau::kZIncrement},
                 0xFFFFFFFFu, "dau");
    // Bits 20..0 are left out, so the expected mask is 0xFFE00000.
    ExpectTiling({Bits(31, 27), dau::kFunction, dau::kAccumulator}, 0xFFE00000u, "special");
    // Group bits 31..29 are not listed; bits 28..26 are shared with the address, giving
    // 0x1FFFFFFF.
    ExpectTiling({kAddressHigh, goto24::kBase, kAddressLow}, 0x1FFFFFFFu, "24-bit address");
    // Count form: 0x03E00000 from bits 25..21 plus 0xF800 from 15..11. Register form: 0x03C00000
    // plus 0xFFE0 from 15..5.
    EXPECT_EQ(do_loop::kCountFormZeroMask, 0x03E0F800u);
    EXPECT_EQ(do_loop::kRegisterFormZeroMask, 0x03C0FFE0u);
}

TEST(Fields, PutAndGetAreInverse) {
    constexpr Field f = Bits(9, 5);
    EXPECT_EQ(f.Put(0x1F), 0x3E0u);
    // 0x20 is one bit wider than the 5-bit field, so masking leaves 0.
    EXPECT_EQ(f.Put(0x20), 0u);  // dropped, not carried into bit 10
    EXPECT_EQ(f.Get(0xFFFFFFFFu), 0x1Fu);
    EXPECT_TRUE(f.Fits(31));
    EXPECT_FALSE(f.Fits(32));
    EXPECT_EQ(common::kGroup.Get(0xFC000000u), 63u);
    // A width of 32 takes its own branch in ValueMask, since shifting 1 by 32 is not defined.
    EXPECT_EQ(Bits(31, 0).ValueMask(), 0xFFFFFFFFu);
}

TEST(Address24, SplitsIntoHighAndLowFields) {
    for (uint32_t a : {0x000000u, 0x000800u, 0x121234u, 0x123456u, 0xFFFFFFu, 0x800001u}) {
        const uint32_t bits = PutAddress24(a);
        // No bits may leak outside the two fields.
        EXPECT_EQ(bits & ~(kAddressHigh.WordMask() | kAddressLow.WordMask()), 0u) << a;
        EXPECT_EQ(GetAddress24(bits), a);
    }
    // Words from the instruction tables: "goto 0x121234", "r5e = 0x123456".
    EXPECT_EQ(GroupBits(group::kGoto24) | PutAddress24(0x121234), 0xA2401234u);
    // Adds destination 5 at bits 20..16 (0x50000) to group 48 (0xC0000000) and 0x123456 split the
    // same way.
    EXPECT_EQ(GroupBits(group::kLoad24) | load24::kDestination.Put(5) | PutAddress24(0x123456),
              0xC2453456u);
    // All bits outside the two fields are ignored on read.
    EXPECT_EQ(GetAddress24(0xFFFFFFFFu), 0xFFFFFFu);
}

TEST(Formats, GroupDispatch) {
    const std::vector<std::pair<std::vector<uint32_t>, Format>> expected = {
        {{0, 1}, Format::kBranch},
        {{2, 32, 33, 34, 36, 39}, Format::kNone},
        {{3}, Format::kDecrementBranch},
        {{4}, Format::kCall16},
        {{5}, Format::kLoad16},
        {{6, 38}, Format::kCauArithmetic},
        {{7}, Format::kCauLoadStore},
        {{8, 9, 10, 11, 12, 13, 15}, Format::kDauA},
        {{14}, Format::kDauD},
        {{16, 17, 18, 19, 20, 21, 22, 23}, Format::kDauB},
        {{24, 25, 26, 27, 28, 29}, Format::kDauC},
        {{30, 31}, Format::kDauSpecial},
        {{35}, Format::kDoLoop},
        {{37}, Format::kAddImmediate24},
        {{40, 41, 42, 43, 44, 45, 46, 47}, Format::kGoto24},
        {{48, 49, 50, 51, 52, 53, 54, 55}, Format::kLoad24},
        {{56, 57, 58, 59, 60, 61, 62, 63}, Format::kCall24},
    };
    // covered must reach 64, the size of kFormatOfGroup, so no group is left out of the list.
    int covered = 0;
    for (const auto& [groups, format] : expected) {
        for (uint32_t g : groups) {
            EXPECT_EQ(kFormatOfGroup[g], format) << "group " << g;
            // Setting every bit below the group shows FormatOf looks only at bits 31..26.
            EXPECT_EQ(FormatOf(GroupBits(g) | 0x03FFFFFFu), format) << "group " << g;
            ++covered;
        }
    }
    EXPECT_EQ(covered, 64);
    // Form D base is group 8 plus M = 6, which is group 14: 14 << 26.
    EXPECT_EQ(kDauFormDBase, 0x38000000u);
    EXPECT_EQ(kDauSpecialBase, 0x78000000u);
    // 38 << 26 is G 6 (0x18000000) with bit 31 set.
    EXPECT_EQ(GroupBits(group::kCauArithmeticE), 0x98000000u);
}

}  // namespace
}  // namespace talvor::isa
