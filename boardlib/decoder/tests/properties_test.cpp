// Properties of every line: at most 48 characters, never "??" or "%", and
// the same word always gives the same text, through both entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decode.h"
#include "isa/isa.h"
#include "talvor.h"

namespace {

using namespace talvor::isa;
using talvor::decoder::Decode;
using talvor::decoder::kMaxLineLength;

// Checks one word; returns its line. Failures name the word.
std::string CheckWord(uint32_t word) {
    const std::string text = Decode(word);
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    TALVOR_Decode(word, buffer);
    if (text.size() > kMaxLineLength || text.find("??") != std::string::npos ||
        text.find('%') != std::string::npos || text != buffer ||
        buffer[kMaxLineLength + 1] != '#' || Decode(word) != text) {
        ADD_FAILURE() << "word 0x" << std::hex << word << ": \"" << text << "\" / \"" << buffer
                      << "\"";
    }
    return text;
}

// Bits below the group that each format reads, field by field.
std::vector<Field> FieldsOf(Format format) {
    // Fields each format reads, plus bare Bits ranges for bits that no named field covers. kNone
    // groups get three ranges spanning bits 25 to 0.
    switch (format) {
        case Format::kBranch:
            return {branch::kCondition, branch::kBase, branch::kOffset};
        case Format::kDecrementBranch:
        case Format::kCall16:
        case Format::kAddImmediate24:
            return {common::kRegister, common::kBase, common::kN16};
        case Format::kLoad16:
            return {load16::kDestination, load16::kControlValue, common::kBase, common::kN16};
        case Format::kCauArithmetic:
            return {cau::kImmediateForm, cau::kOperation,  cau::kDestination,
                    cau::kCondition,     cau::kHasSource1, cau::kConditional,
                    cau::kSource2,       cau::kSource1,    cau::kImmediate};
        case Format::kCauLoadStore:
            return {load_store::kRegisterForm, load_store::kStore,    load_store::kSize,
                    load_store::kIndirect,     load_store::kRegister, Bits(15, 11),
                    load_store::kReverse,      load_store::kPointer,  load_store::kIncrement};
        case Format::kDauA:
        case Format::kDauB:
        case Format::kDauC:
        case Format::kDauD:
        case Format::kDauSpecial:
            return {dau::kFunction,    dau::kZReverse, dau::kNegate,     dau::kSign,
                    dau::kAccumulator, dau::kXPointer, dau::kXIncrement, dau::kYPointer,
                    dau::kYIncrement,  dau::kZPointer, dau::kZIncrement};
        case Format::kDoLoop:
            return {Bits(25, 22), do_loop::kRegisterForm, do_loop::kK,       Bits(15, 11),
                    Bits(10, 5),  do_loop::kCount,        do_loop::kRegister};
        case Format::kGoto24:
        case Format::kLoad24:
        case Format::kCall24:
            return {kAddressHigh, goto24::kBase, kAddressLow};
        case Format::kNone:
            break;
    }
    // Reached only for kNone.
    return {Bits(25, 21), Bits(20, 16), Bits(15, 0)};
}

// The 26 low bits. Every word is GroupBits(g) ORed with bits under this mask, so a background's
// high bits cannot change the group.
constexpr uint32_t kBelowGroup = 0x03FFFFFF;

// Groups whose every word is empty.
const std::set<uint32_t> kAlwaysEmpty = {2, 15, 21, 22, 23, 29, 32, 33, 34, 36, 39};

TEST(DecodeProperties, StructuredSweepOverEveryGroup) {
    // A fixed seed makes each run test the same words.
    std::mt19937 random(20261212);
    for (uint32_t g = 0; g < 64; ++g) {
        SCOPED_TRACE(testing::Message() << "group " << g);
        const std::vector<Field> fields = FieldsOf(kFormatOfGroup[g]);
        std::vector<uint32_t> backgrounds = {0, 0xFFFFFFFF};
        for (int i = 0; i < 8; ++i) backgrounds.push_back(random());
        int non_empty = 0;
        auto check = [&](uint32_t background, uint32_t mask, uint32_t bits) {
            // The field is cleared in the background, then set. E.g. mask 0x1F0000, bits 0x050000
            // on background 0xFFFFFFFF gives low bits 0x03E5FFFF.
            const uint32_t word = GroupBits(g) | (((background & ~mask) | bits) & kBelowGroup);
            non_empty += !CheckWord(word).empty();
        };
        // Each field at its extremes and at random values over varied backgrounds.
        for (const Field& f : fields) {
            // Each field's extremes and their neighbours, then six random values.
            std::vector<uint32_t> values = {0, f.ValueMask(), 1, f.ValueMask() - 1};
            for (int i = 0; i < 6; ++i) values.push_back(random() & f.ValueMask());
            for (uint32_t background : backgrounds) {
                for (uint32_t v : values) check(background, f.WordMask(), f.Put(v));
            }
        }
        // Each pair of fields at their extremes together.
        for (std::size_t a = 0; a < fields.size(); ++a) {
            for (std::size_t b = a + 1; b < fields.size(); ++b) {
                const Field fa = fields[a];
                const Field fb = fields[b];
                for (uint32_t background : backgrounds) {
                    for (uint32_t va : {0u, fa.ValueMask()}) {
                        for (uint32_t vb : {0u, fb.ValueMask()}) {
                            check(background, fa.WordMask() | fb.WordMask(),
                                  fa.Put(va) | fb.Put(vb));
                        }
                    }
                }
            }
        }
        // Groups in kAlwaysEmpty must never give a line; every other group must give at least one
        // over the whole sweep.
        if (kAlwaysEmpty.count(g) != 0) {
            EXPECT_EQ(non_empty, 0);
        } else {
            EXPECT_GT(non_empty, 0);
        }
    }
}

TEST(DecodeProperties, RandomWords) {
    std::mt19937 random(48);
    uint32_t previous = 0;
    std::string previous_text = CheckWord(previous);
    // Every 64th word is kept and decoded again 64 words later, after other calls, to show those
    // calls leave nothing behind that changes its line.
    for (int i = 0; i < 3'000'000; ++i) {
        const uint32_t word = random();
        const std::string text = CheckWord(word);
        if (i % 64 == 0) {
            // The same word gives the same text after other words were decoded.
            EXPECT_EQ(Decode(previous), previous_text) << std::hex << previous;
            previous = word;
            previous_text = text;
        }
    }
}

TEST(DecodeProperties, NoStateSharedBetweenThreads) {
    constexpr int kWords = 50'000;
    std::vector<uint32_t> words(kWords);
    std::mt19937 random(7);
    for (uint32_t& w : words) w = random();
    std::vector<std::string> expected(kWords);
    // Expected lines are computed on one thread before any thread starts.
    for (int i = 0; i < kWords; ++i) expected[i] = Decode(words[i]);

    std::array<int, 4> mismatches{};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            char buffer[80];
            for (int i = 0; i < kWords; ++i) {
                // Thread t walks the words in steps of t + 1, wrapping around. The four threads
                // visit the same words in different orders while running at the same time.
                const int k = (i * (t + 1)) % kWords;
                TALVOR_Decode(words[k], buffer);
                // Each thread adds only to its own slot, which is read only after join.
                mismatches[t] += expected[k] != buffer;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
