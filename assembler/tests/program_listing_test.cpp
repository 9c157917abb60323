// A whole program through the real quillon: a loop over an array with a do
// loop of multiply-accumulates, a call and a return, a while loop; its
// listing is compared line by line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

// Splits on newlines; a final line without a newline is still kept.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Worked addresses from the listing: samples is at 0 and weights at 0x10, making 8 data words or
// 0x20 bytes. result at 0x20 has no record, so count at 0x24 opens the second record, and twice
// begins at 0x28. "do 3" is encoded with count 2. The word after the call loads r14 with 0x64, the
// address return goes back to.
TEST(ProgramListing, WeightedSumProgram) {
    const std::string source =
        "/* Weighted sum of an array: a do loop of multiply-accumulates, then a\n"
        "   call to scale the element count. */\n"
        "<0>\n"
        "dspf samples[4] = { 1.0, 2.0, 3.0, 4.0 };\n"
        "dspf weights[4] = { 0.5, 0.25, 0.125, 1.0 };\n"
        "dspf result;\n"
        "long count = 4;\n"
        "\n"
        "twice {\n"
        "    r5 *= 2;\n"
        "    return;\n"
        "}\n"
        "\n"
        "main {\n"
        "    register src = r1, coef = r2;\n"
        "    src = samples;\n"
        "    coef = weights;\n"
        "    a0 = *src++ * *coef++;\n"
        "    do 3 {\n"
        "        a0 = a0 + *src++ * *coef++;\n"
        "    }\n"
        "    r3 = result;\n"
        "    *r3 = a0 = a0;\n"
        "    r4 = count;\n"
        "    r5 = *r4;\n"
        "    call twice;\n"
        "    *r4 = r5;\n"
        "    while (r5 != 0) {\n"
        "        r5--;\n"
        "    }\n"
        "    return;\n"
        "}\n";
    // Data: 1.0, 2.0, 3.0, 4.0 and 0.5, 0.25, 0.125, 1.0 as DSP floats;
    // "result" is reserved without a record, so the code starts a new one.
    const std::string expected =
        "Listing file from mac.dsp\n"
        "\n"
        " Record at 000000, nbytes = 0x00000020\n"
        "\n"
        "  000000:[00000080] \n"
        "  000004:[00000081] \n"
        "  000008:[40000081] \n"
        "  00000C:[00000082] \n"
        "  000010:[0000007F] \n"
        "  000014:[0000007E] \n"
        "  000018:[0000007D] \n"
        "  00001C:[00000080] \n"
        "\n"
        " Record at 000024, nbytes = 0x00000068\n"
        "\n"
        "  000024:[00000004] \n"
        "  000028:[982500A0] r5e = r5 * 2\n"
        "  00002C:[002E0000] return (r14)\n"
        "  000030:[00000000] nop\n"
        "  000034:[C0010000] r1e = 0x000000\n"
        "  000038:[C0020010] r2e = 0x000010\n"
        "  00003C:[7005C787] a0 = + *r1++ * *r2++\n"
        "  000040:[8C000002] do 0x00, 0x002\n"
        "  000044:[6005C787] a0 = a0 + *r1++ * *r2++\n"
        "  000048:[C0030020] r3e = 0x000020\n"
        "  00004C:[30000018] *r3 = a0 = a0\n"
        "  000050:[C0040024] r4e = 0x000024\n"
        "  000054:[1EE50090] r5e = *r4\n"
        "  000058:[00000000] nop\n"
        "  00005C:[E00E0028] call 0x000028 (r14)\n"
        "  000060:[C00E0064] r14e = 0x000064\n"
        "  000064:[1FE50090] *r4 = r5e\n"
        "  000068:[00000000] nop\n"
        "  00006C:[9AE50000] r5e - 0x0000\n"
        "  000070:[00AF000C] if ( eq ) goto pc + 0x000C\n"
        "  000074:[00000000] nop\n"
        "  000078:[988502E0] r5e--\n"
        "  00007C:[BFEFFFE8] goto pc + 0xFFFFE8\n"
        "  000080:[00000000] nop\n"
        "  000084:[002E0000] return (r14)\n"
        "  000088:[00000000] nop\n"
        "\n";
    // quillon runs in a temporary directory with /l, so the listing appears as mac.dsl beside
    // mac.dsp.
    TempDir dir;
    dir.Write("mac.dsp", source);
    const ProgramRun run = RunProgram(dir, {"/l", "mac.dsp"});
    ASSERT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> got = Lines(dir.Read("mac.dsl"));
    const std::vector<std::string> want = Lines(expected);
    // The line count is checked first and each line is compared with its number, so a failure
    // points at a line. The final whole-text comparison also catches differences that splitting
    // hides, such as the last newline.
    ASSERT_EQ(got.size(), want.size()) << dir.Read("mac.dsl");
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
    EXPECT_EQ(dir.Read("mac.dsl"), expected);
}

}  // namespace
}  // namespace talvor::assembler::testing
