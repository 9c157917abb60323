// The examples of the assembly language guide (docs/assembly-language.md)
// assemble with the real quillon, and the listings and messages the guide
// shows are what quillon prints.
//
// Fenced blocks: "quillon [options]" is a whole source file, "quillon-
// statements" the body of a function; a "listing" block right after one of
// them is its listing. "quillon-error" must fail; a "diagnostic" block right
// after it is what "/e" prints.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/tests/test_support.h"

namespace talvor::assembler::testing {
namespace {

struct Block {
    std::string info;  // the words after the opening fence
    std::string text;
    int line = 0;  // of the opening fence
};

std::vector<Block> FencedBlocks(const std::string& markdown) {
    std::vector<Block> blocks;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    Block* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (line.starts_with("```")) {
            if (open == nullptr) {
                blocks.push_back(Block{line.substr(3), "", number});
                open = &blocks.back();
            } else {
                open = nullptr;
            }
        } else if (open != nullptr) {
            open->text += line + "\n";
        }
    }
    EXPECT_EQ(open, nullptr) << "unclosed fence";
    return blocks;
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::string ReadGuide() {
    std::ifstream in(GUIDE_PATH);
    EXPECT_TRUE(in) << GUIDE_PATH;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(Guide, EveryExampleAssemblesAsShown) {
    const std::vector<Block> blocks = FencedBlocks(ReadGuide());
    int sources = 0;
    int errors = 0;
    int listings = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const Block& block = blocks[i];
        std::vector<std::string> info = Words(block.info);
        if (info.empty()) continue;
        const std::string kind = info[0];
        if (kind != "quillon" && kind != "quillon-statements" && kind != "quillon-error") continue;
        SCOPED_TRACE("example at line " + std::to_string(block.line) + " of the guide");
        const Block* next = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
        const std::string next_kind = next == nullptr ? "" : next->info;

        TempDir dir;
        dir.Write("example.dsp",
                  kind == "quillon-statements" ? "example {\n" + block.text + "}\n" : block.text);
        std::vector<std::string> args(info.begin() + 1, info.end());
        args.push_back("/l");
        if (kind == "quillon-error") {
            args.push_back("/e");
            args.push_back("example.dsp");
            const ProgramRun run = RunProgramSplit(dir, args);
            EXPECT_EQ(run.status, 1) << block.text;
            EXPECT_NE(run.errors, "");
            if (next_kind == "diagnostic") {
                EXPECT_EQ(run.errors, next->text);
            }
            ++errors;
            continue;
        }
        args.push_back("example.dsp");
        const ProgramRun run = RunProgram(dir, args);
        EXPECT_EQ(run.status, 0) << block.text << run.output;
        EXPECT_EQ(run.output.find("Warning"), std::string::npos) << run.output;
        if (next_kind == "listing") {
            EXPECT_EQ(dir.Read("example.dsl"), next->text);
            ++listings;
        }
        ++sources;
    }
    // The guide keeps its worked examples.
    EXPECT_GE(sources, 10);
    EXPECT_GE(errors, 1);
    EXPECT_GE(listings, 1);
}

}  // namespace
}  // namespace talvor::assembler::testing
