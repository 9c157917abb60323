// Simulated MIPS of the DSP model on a multiply-accumulate loop with CAU
// bookkeeping, printed as a multiple of the modelled 12.5 MIPS, beside two
// baselines measured in the same run: the general interpreter (every word
// decoded in full at every execution) and a plain C++ loop that does the
// same arithmetic natively. Both paths must end in the same state.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_cli.h"
#include "board/dsp_float_model.h"
#include "board/dsp_processor.h"
#include "board/tests/words.h"
#if TALVOR_BENCH_ACQUISITION
#include "acqlib/program_image.h"
#endif

namespace {

using namespace talvor::board;
using namespace talvor::board::testing;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kX = 0x1000;
constexpr uint32_t kH = 0x4000;
constexpr uint32_t kTaps = 0x800;
// The machine is shared: each figure is the best of a few rounds.
constexpr double kModelledMips = 12.5;
constexpr double kTargetMips = 400.0;  // 32 x the modelled chip

struct Settings {
    uint64_t instructions = 30'000'000;
    int rounds = 3;
};

struct Outcome {
    double mips = 0;
    double a0 = 0;
    uint32_t r6 = 0;
};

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

// The same loop with the multiply-accumulate replaced by a third CAU word:
// what the fast loop's fetch and dispatch allow on the cheapest words, the
// ceiling for any program.
std::vector<uint32_t> CauOnlyProgram() {
    return {
        Load24(R(1), kX),
        Load24(R(2), kH),
        DoCount(3, kTaps),
        AddImmediate24(R(4), R(4), 3),
        AddImmediate24(R(5), R(5), 1),
        CauRegister(talvor::isa::kCauXor, R(6), R(5)),
        AddImmediate24(R(7), R(7), 1),
        Goto24(0, 0),
        Nop(),
    };
}

Outcome SimulatedMips(bool general_path, uint64_t instructions,
                      const std::vector<uint32_t>& program = Program()) {
    auto dsp = std::make_unique<DspProcessor>();
    dsp->core().set_general_path(general_path);
    for (size_t i = 0; i < program.size(); ++i)
        dsp->write32(static_cast<uint32_t>(4 * i), program[i]);
    for (uint32_t k = 0; k < kTaps; ++k) {
        dsp->write32(kX + 4 * k, DoubleToDspWord(0.5 + k * 1e-4).word);
        dsp->write32(kH + 4 * k, DoubleToDspWord(0.25 - k * 1e-5).word);
    }
    DspCore& core = dsp->core();
    core.Reset();
    RunRequest request;
    request.max_instructions = instructions;
    const auto start = Clock::now();
    core.Run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return Outcome{static_cast<double>(core.instructions()) / seconds / 1e6, core.state().acc[0],
                   core.state().reg[R(6)]};
}

#if TALVOR_BENCH_ACQUISITION
// A converter that always has the next conversion ready, so that the
// acquisition program never waits: its filter, counting and buffer code run
// back to back.
class ReadyConverter final : public SerialDevice {
  public:
    void Output(uint32_t value, int, uint64_t) override { channel_ = value; }
    bool InputFull(uint64_t) override { return true; }
    uint32_t TakeInput(uint64_t cycle) override {
        ++epoch_;
        return static_cast<uint32_t>((cycle * 7 + channel_ * 1000) & 0x7FFF);
    }
    uint64_t Epoch() const override { return epoch_; }

  private:
    uint32_t channel_ = 0;
    uint64_t epoch_ = 0;
};

// The acquisition program as the library downloads it, on either path.
Outcome AcquisitionMips(bool general_path, uint64_t instructions) {
    auto dsp = std::make_unique<DspProcessor>();
    ReadyConverter converter;
    dsp->core().AttachSerial(&converter);
    dsp->core().set_general_path(general_path);
    const auto image = talvor::zelkan::ProgramImage();
    size_t i = 1;  // after the magic
    while (i + 1 < image.size() && image[i] != 0xFFFFFFFFu) {
        const uint32_t address = image[i];
        const uint32_t words = image[i + 1] / 4;
        i += 2;
        for (uint32_t k = 0; k < words && i < image.size(); ++k, ++i)
            dsp->write32(address + 4 * k, image[i]);
    }
    DspCore& core = dsp->core();
    core.Reset();
    RunRequest request;
    request.max_instructions = instructions;
    request.stop_when_idle = false;
    const auto start = Clock::now();
    core.Run(request);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    Outcome out{static_cast<double>(core.instructions()) / seconds / 1e6, core.state().acc[1],
                core.state().reg[R(5)]};
    dsp->core().AttachSerial(nullptr);
    return out;
}
#endif

// The same work natively: per tap one multiply-accumulate through two
// pointers, an increment and an exclusive or; counted as three operations
// to match the three simulated instructions.
double BaselineMops(uint64_t instructions) {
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
    while (operations < instructions) {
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

constexpr const char* kUsage =
    "usage: dsp_bench [--instructions N] [--rounds N]\n"
    "Simulated MIPS of the DSP model on a multiply-accumulate loop with CAU work,\n"
    "on the fast path, beside the general interpreter and a native C++ loop doing\n"
    "the same arithmetic, all measured in the same run; the verdict compares the\n"
    "fast path with the target of 400 MIPS.\n"
    "  --instructions N  simulated instructions a round (default 30000000)\n"
    "  --rounds N        rounds of each measurement, best kept (default 3)\n"
    "  -h, --help        show this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        long value = 0;
        if (talvor::bench::IsHelp(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((arg == "--instructions" || arg == "--rounds") && i + 1 < argc &&
            talvor::bench::ParseCount(argv[i + 1], arg == "--rounds" ? 100 : 10'000'000'000,
                                      &value)) {
            if (arg == "--rounds") {
                settings.rounds = static_cast<int>(value);
            } else {
                settings.instructions = static_cast<uint64_t>(value);
            }
            ++i;
            continue;
        }
        if (arg == "--instructions" || arg == "--rounds") {
            return talvor::bench::BadCommandLine("dsp_bench",
                                                 arg + " needs a whole number (rounds 1 to 100)");
        }
        return talvor::bench::BadCommandLine("dsp_bench", "unknown argument \"" + arg + "\"");
    }
    std::printf(
        "DSP model, multiply-accumulate loop with CAU work (%llu instructions, best of %d)\n",
        static_cast<unsigned long long>(settings.instructions), settings.rounds);
    Outcome fast, general, ceiling;
    double baseline = 0;
    // Interleaved, so that a burst of load on the shared machine hits all alike.
    for (int round = 0; round < settings.rounds; ++round) {
        const Outcome f = SimulatedMips(false, settings.instructions);
        const Outcome g = SimulatedMips(true, settings.instructions);
        const Outcome c = SimulatedMips(false, settings.instructions, CauOnlyProgram());
        if (f.mips > fast.mips) fast = f;
        if (g.mips > general.mips) general = g;
        if (c.mips > ceiling.mips) ceiling = c;
        baseline = std::max(baseline, BaselineMops(settings.instructions));
    }
    bool same = std::memcmp(&fast.a0, &general.a0, sizeof fast.a0) == 0 && fast.r6 == general.r6;
    std::printf("  fast path a0 %.17g r6 0x%06X; general path a0 %.17g r6 0x%06X: %s\n", fast.a0,
                fast.r6, general.a0, general.r6, same ? "identical" : "DIFFERENT");
    std::printf("\n%-34s %10.1f MIPS  (%.1f x real time)\n", "simulated, fast path", fast.mips,
                fast.mips / kModelledMips);
    std::printf("%-34s %10.1f MIPS  (fast path %.2f x faster)\n", "baseline, general interpreter",
                general.mips, fast.mips / general.mips);
    std::printf("%-34s %10.1f MIPS  (the multiply-accumulate loop runs at %.0f%% of it)\n",
                "ceiling, fast path on CAU words", ceiling.mips, 100 * fast.mips / ceiling.mips);
    std::printf("%-34s %10.1f MIPS\n", "modelled TALVOR", kModelledMips);
    std::printf("%-34s %10.1f M operations/s  (simulator costs %.1f x native)\n",
                "baseline, native C++", baseline, baseline / fast.mips);
#if TALVOR_BENCH_ACQUISITION
    if (talvor::zelkan::ProgramAvailable()) {
        Outcome acq_fast, acq_general;
        for (int round = 0; round < settings.rounds; ++round) {
            const Outcome f = AcquisitionMips(false, settings.instructions / 2);
            const Outcome g = AcquisitionMips(true, settings.instructions / 2);
            if (f.mips > acq_fast.mips) acq_fast = f;
            if (g.mips > acq_general.mips) acq_general = g;
        }
        const bool acq_same = std::memcmp(&acq_fast.a0, &acq_general.a0, sizeof acq_fast.a0) == 0 &&
                              acq_fast.r6 == acq_general.r6;
        same = same && acq_same;
        std::printf("%-34s %10.1f MIPS  (general interpreter %.1f MIPS, %.2f x; %s)\n",
                    "acquisition program, fast path", acq_fast.mips, acq_general.mips,
                    acq_fast.mips / acq_general.mips, acq_same ? "identical" : "DIFFERENT");
    }
#endif
    std::printf("verdict: %.1f MIPS against the target of %.0f MIPS (32 x real time): %s\n",
                fast.mips, kTargetMips,
                !same                      ? "WRONG (the paths disagree)"
                : fast.mips >= kTargetMips ? "met"
                : ceiling.mips < kTargetMips
                    ? "not met (the fast loop itself stays below it on CAU words alone)"
                    : "not met (the DAU's float work holds it below the loop's ceiling)");
    return same ? 0 : 1;
}
