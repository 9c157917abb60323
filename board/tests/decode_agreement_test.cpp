// The simulator and the decoder agree on which words are instructions:
// every word the decoder shows as an empty line executes as an undecodable
// word, and every other word executes without being counted as one.
#include <gtest/gtest.h>

#include <random>

#include "board/dsp_processor.h"
#include "decoder/decode.h"
#include "isa/isa.h"

namespace talvor::board {
namespace {

TEST(DecodeAgreement, IllegalExactlyWhenTheDecoderPrintsNothing) {
    auto dsp = std::make_unique<DspProcessor>();
    DspCore& core = dsp->core();
    std::mt19937 random(20261212);
    constexpr uint32_t kAt = 0x1000;
    int mismatches = 0;
    for (int i = 0; i < 300000 && mismatches < 10; ++i) {
        // Random words, with the group drawn evenly so that every format is
        // reached, and some words with low field values where the codes live.
        uint32_t word = random();
        if (i % 3 == 0) word &= 0xFC7F7FFF;
        word = isa::common::kGroup.Put(static_cast<uint32_t>(i) % 64) | (word & 0x03FFFFFF);
        dsp->write32(kAt, word);
        core.state().pc = kAt;
        core.state().npc = kAt + 4;
        core.state().do_remaining = 0;
        const uint64_t before = core.illegal_count();
        RunRequest request;
        request.max_instructions = 1;
        core.Run(request);
        const bool illegal = core.illegal_count() != before;
        const std::string text = decoder::Decode(word);
        if (illegal != text.empty()) {
            ++mismatches;
            ADD_FAILURE() << std::hex << "word 0x" << word << " decodes as \"" << text
                          << "\" but the "
                          << (illegal ? "simulator refused it" : "simulator executed it");
        }
    }
}

}  // namespace
}  // namespace talvor::board
