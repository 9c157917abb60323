// talvor-dis as a user runs it: arguments, objects, errors and exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct ToolRun {
    int status;
    std::string out;  // stdout and stderr together
};

// stderr is merged into stdout. status is the exit code, or -1 when the pipe cannot be opened or
// the tool did not exit normally.
ToolRun RunTool(const std::string& arguments) {
    const std::string command = std::string(TALVOR_DIS_PATH) + " " + arguments + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ToolRun run{-1, ""};
    if (pipe == nullptr) return run;
    char chunk[256];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Writes the "__KV" magic, then each word least significant byte first whatever the host order,
// e.g. 0x200 as 00 02 00 00. Callers give the record headers and end marker as words themselves.
std::string WriteObject(const std::string& name, const std::vector<uint32_t>& words) {
    const std::string path = testing::TempDir() + name;
    std::ofstream file(path, std::ios::binary);
    file.write("__KV", 4);
    for (uint32_t w : words) {
        const char bytes[4] = {static_cast<char>(w), static_cast<char>(w >> 8),
                               static_cast<char>(w >> 16), static_cast<char>(w >> 24)};
        file.write(bytes, 4);
    }
    return path;
}

TEST(DisTool, DecodesWordsFromTheCommandLine) {
    // --address sets the first address and each word takes the next 4 bytes: 100, 104, 108. A word
    // that decodes to nothing still gets its line, with nothing after the bracket.
    const ToolRun run = RunTool("--address 100 0 0x003E0000 ffffffff");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "  000100:[00000000] nop\n"
              "  000104:[003E0000] ireturn\n"
              "  000108:[FFFFFFFF] \n");
}

TEST(DisTool, ListsObjectRecords) {
    // One record at 0x200 of 4 bytes, then the 0xFFFFFFFF, 0 end marker; the word after the marker
    // does not appear in the listing.
    const std::string path =
        WriteObject("dis_ok.dso", {0x200, 4, 0xE00E0800, 0xFFFFFFFF, 0, 0x12345678});
    const ToolRun run = RunTool("--dso " + path);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              " Record at 000200, nbytes = 0x00000004\n\n"
              "  000200:[E00E0800] call 0x000800 (r14)\n\n");
}

TEST(DisTool, BadInputFailsWithAMessage) {
    // The header claims 8 bytes, but only one data word follows.
    const std::string truncated = WriteObject("dis_cut.dso", {0x200, 8, 0xE00E0800});
    // Each message need only appear somewhere in the merged output. "123456789" has nine hex
    // digits, one more than a word holds.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"", "usage:"},
        {"12345678 xyz", "not a hexadecimal word: 'xyz'"},
        {"123456789", "not a hexadecimal word"},
        {"--address", "needs a value"},
        {"--address q 0", "bad address"},
        {"--frobnicate", "unknown option"},
        {"--dso " + testing::TempDir() + "no_such.dso", "cannot open"},
        {"--dso " + truncated, "runs past the end"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.out.find(c.message), std::string::npos) << c.arguments << ": " << run.out;
    }
    // A bad word is reported before anything is decoded.
    EXPECT_EQ(RunTool("0 zz").out.find("nop"), std::string::npos);
}

// --help is not an error: it exits 0 and its text names the --dso option.
TEST(DisTool, HelpExitsCleanly) {
    const ToolRun run = RunTool("--help");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("--dso FILE"), std::string::npos);
}

}  // namespace
