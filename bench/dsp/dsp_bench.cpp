// Simulated MIPS of the DSP model on a multiply-accumulate loop with CAU
// bookkeeping, printed as a multiple of the modelled 12.5 MIPS, beside a
// plain C++ loop that does the same arithmetic natively (the baseline).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "board/dsp_float_model.h"
#include "board/dsp_processor.h"
#include "board/tests/words.h"

namespace {

using namespace talvor::board;
using namespace talvor::board::testing;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kX = 0x1000;
constexpr uint32_t kH = 0x4000;
constexpr uint32_t kTaps = 0x800;
constexpr uint64_t kInstructions = 30'000'000;
// The machine is shared: each figure is the best of a few rounds.
constexpr int kRounds = 3;
constexpr double kModelledMips = 12.5;

// Outer loop: reset the pointers, then a do loop of three words per tap:
//   a0 = a0 + *r1++ * *r2++;  r5 += 1;  r6 = r6 ^ r5
// then count the pass in r7 and go round again.
std::vector<uint32_t> Program() {
    return {
        Load24(R(1), kX),
        Load24(R(2), kH),
        DoCount(3, kTaps),
        Dau({talvor::isa::group::kDauC + 0, 0, false, false, Mem(2, 7), Mem(1, 7), NoZ}),
        AddImmediate24(R(5), R(5), 1),
        CauRegister(talvor::isa::kCauXor, R(6), R(5)),
        AddImmediate24(R(7), R(7), 1),
        Goto24(0, 0),
        Nop(),
    };
}

double SimulatedMips() {
    auto dsp = std::make_unique<DspProcessor>();
    const std::vector<uint32_t> program = Program();
    for (size_t i = 0; i < program.size(); ++i)
        dsp->write32(static_cast<uint32_t>(4 * i), program[i]);
    for (uint32_t k = 0; k < kTaps; ++k) {
        dsp->write32(kX + 4 * k, DoubleToDspWord(0.5 + k * 1e-4).word);
        dsp->write32(kH + 4 * k, DoubleToDspWord(0.25 - k * 1e-5).word);
    }
    DspCore& core = dsp->core();
    core.Reset();
    RunRequest request;
    request.max_instructions = kInstructions;
    const auto start = Clock::now();
    core.Run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  (checksum a0 %.6g, r6 0x%06X)\n", core.state().acc[0], core.state().reg[R(6)]);
    return static_cast<double>(core.instructions()) / seconds / 1e6;
}

// The same work natively: per tap one multiply-accumulate through two
// pointers, an increment and an exclusive or; counted as three operations
// to match the three simulated instructions.
double BaselineMops() {
    std::vector<float> x(kTaps), h(kTaps);
    for (uint32_t k = 0; k < kTaps; ++k) {
        x[k] = static_cast<float>(0.5 + k * 1e-4);
        h[k] = static_cast<float>(0.25 - k * 1e-5);
    }
    volatile uint32_t sink_bits = 0;
    double acc = 0;
    uint32_t r5 = 0, r6 = 0;
    uint64_t operations = 0;
    const auto start = Clock::now();
    while (operations < kInstructions) {
        const float* p1 = x.data();
        const float* p2 = h.data();
        for (uint32_t k = 0; k < kTaps; ++k) {
            acc += static_cast<double>(*p1++) * *p2++;
            r5 = (r5 + 1) & 0xFFFFFF;
            r6 ^= r5;
        }
        operations += 3 * kTaps + 3;
        sink_bits = sink_bits + r6;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("  (checksum %.6g, 0x%06X)\n", acc, static_cast<unsigned>(sink_bits));
    return static_cast<double>(operations) / seconds / 1e6;
}

}  // namespace

int main() {
    std::printf(
        "DSP model, multiply-accumulate loop with CAU work (%llu instructions, best of %d):\n",
        static_cast<unsigned long long>(kInstructions), kRounds);
    double mips = 0;
    for (int round = 0; round < kRounds; ++round) mips = std::max(mips, SimulatedMips());
    std::printf("Plain C++ loop doing the same arithmetic (best of %d):\n", kRounds);
    double baseline = 0;
    for (int round = 0; round < kRounds; ++round) baseline = std::max(baseline, BaselineMops());
    std::printf("\n%-34s %10.1f MIPS  (%.1f x real time)\n", "simulated", mips,
                mips / kModelledMips);
    std::printf("%-34s %10.1f MIPS\n", "modelled TALVOR", kModelledMips);
    std::printf("%-34s %10.1f M operations/s  (simulator costs %.1f x native)\n",
                "baseline, native C++", baseline, baseline / mips);
    std::printf("%-34s %10.1f MIPS  (8 x real time): %s\n", "first target", 100.0,
                mips >= 100.0 ? "met" : "not met");
    return 0;
}
