// Simulated MIPS of the DSP model's engines on a multiply-accumulate loop
// with CAU bookkeeping, a store-heavy DAU loop, a CAU-only loop and the
// acquisition program, each engine beside the general interpreter (every
// word decoded in full at every execution) and a plain C++ loop doing the
// MAC loop's arithmetic natively, all measured in the same run in CPU time
// of the simulating thread. Every engine must end in the same state. Also
// the cost of decoding: a 1000-word program run once on each engine.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/bench_cli.h"
#include "board/dsp_float_model.h"
#include "board/dsp_jit.h"
#include "board/dsp_processor.h"
#include "board/tests/words.h"
#if TALVOR_BENCH_ACQUISITION
#include "acqlib/program_image.h"
#endif
#if TALVOR_BENCH_MATH
#include "mathlib/math_image.h"
#endif

namespace {

using namespace talvor::board;
using namespace talvor::board::testing;

constexpr uint32_t kX = 0x1000;
constexpr uint32_t kH = 0x4000;
constexpr uint32_t kTaps = 0x800;
// The machine is shared: each figure is the best of a few rounds.
constexpr double kModelledMips = 12.5;
constexpr double kMacTarget = 1000.0;   // MIPS on the MAC loop
constexpr double kDauTarget = 300.0;    // MIPS on the store-heavy DAU loop
constexpr double kProgramFactor = 3.0;  // the acquisition program against the fast engine
constexpr DspEngine kEngines[] = {DspEngine::kGeneral, DspEngine::kFast, DspEngine::kBlocks,
                                  DspEngine::kJit};
constexpr int kEngineCount = 4;
constexpr int kBlocks = 2, kJit = 3;

// CPU time of this thread: the machine is shared, and other work should not
// count against the simulator.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Settings {
    uint64_t instructions = 30'000'000;
    int rounds = 3;
};

struct Outcome {
    double mips = 0;
    double a0 = 0;
    uint32_t r6 = 0;
    uint64_t illegal = 0;
    bool Same(const Outcome& other) const {
        return std::memcmp(&a0, &other.a0, sizeof a0) == 0 && r6 == other.r6 &&
               illegal == other.illegal;
    }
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

// A store-heavy DAU loop in the shape of a transform's butterfly: six DAU
// words a pass, four of them writing their result to memory.
std::vector<uint32_t> ButterflyProgram() {
    using namespace talvor::isa;
    return {
        Load24(R(1), kX),
        Load24(R(2), kX + 0x10),
        Load24(R(3), kH + 0x2000),
        Load24(R(4), kH),
        Load24(R(5), kH + 0x4000),
        DoCount(6, kTaps / 2),
        Dau({group::kDauA + 1, 0, false, false, Mem(4, 0), Mem(1, 0), NoZ}),
        Dau({group::kDauA + kMultiplicandOne, 2, false, false, A0, Mem(1, 7), Mem(3, 7)}),
        Dau({group::kDauA + kMultiplicandOne, 3, false, true, A0, Mem(2, 0), Mem(3, 7)}),
        Dau({group::kDauC + 1, 1, false, false, Mem(4, 7), Mem(2, 7), NoZ}),
        Dau({group::kDauA + 0, 2, false, false, Mem(4, 0), Mem(1, 0), Mem(5, 7)}),
        Dau({group::kDauA + kMultiplicandOne, 3, false, true, A2, Mem(2, 0), Mem(5, 7)}),
        AddImmediate24(R(7), R(7), 1),
        Goto24(0, 0),
        Nop(),
    };
}

// jit: where the jit engine's compile statistics go, when wanted.
Outcome SimulatedMips(DspEngine engine, uint64_t instructions,
                      const std::vector<uint32_t>& program = Program(),
                      DspJit::Stats* jit = nullptr) {
    auto dsp = std::make_unique<DspProcessor>();
    dsp->core().set_engine(engine);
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
    request.stop_when_idle = false;
    const double start = ThreadSeconds();
    core.Run(request);
    const double seconds = ThreadSeconds() - start;
    if (jit != nullptr && core.jit() != nullptr) *jit = core.jit()->stats();
    double sum = 0;
    for (double a : core.state().acc) sum += a;
    return Outcome{static_cast<double>(core.instructions()) / seconds / 1e6, sum,
                   core.state().reg[R(6)] ^ dsp->read32(kH + 0x4100), core.illegal_count()};
}

// What compiling costs: the MAC loop's body compiled in a fresh core (the
// first compile also maps the code memory), then compiled again after each
// of a few host writes into it, in the same core.
struct CompileCost {
    double first_us = 0;
    double later_us = 0;  // a block, on average
    uint64_t words = 0;   // a block
    uint64_t bytes = 0;   // of host code, a block
};

CompileCost CompileCosts() {
    constexpr int kRewrites = 16;
    auto dsp = std::make_unique<DspProcessor>();
    DspCore& core = dsp->core();
    core.set_engine(DspEngine::kJit);
    const std::vector<uint32_t> program = Program();
    for (size_t i = 0; i < program.size(); ++i)
        dsp->write32(static_cast<uint32_t>(4 * i), program[i]);
    core.Reset();
    RunRequest request;
    request.max_instructions = 4 * kJitCompileWords;
    request.stop_when_idle = false;
    core.Run(request);
    CompileCost cost;
    if (core.jit() == nullptr || core.jit()->stats().compiled == 0) return cost;
    const DspJit::Stats first = core.jit()->stats();
    cost.first_us = first.seconds * 1e6;
    cost.words = first.words;
    cost.bytes = first.bytes;
    for (int k = 1; k <= kRewrites; ++k) {
        dsp->write32(4 * 4, AddImmediate24(R(5), R(5), static_cast<uint32_t>(k + 1)));
        core.Run(request);
    }
    const DspJit::Stats all = core.jit()->stats();
    if (all.compiled > first.compiled) {
        cost.later_us = (all.seconds - first.seconds) * 1e6 /
                        static_cast<double>(all.compiled - first.compiled);
    }
    return cost;
}

#if TALVOR_BENCH_MATH
// The math image's routines as the library calls them: the image loaded,
// numbers in the work area, the parameter block written and the DSP
// started at 0 until it writes PIR, again and again on one processor (as a
// library process calls its routines), until the budget is spent.
struct MathRoutine {
    const char* name;
    std::vector<uint32_t> block;  // the parameter block, entry first
};

std::vector<MathRoutine> MathRoutines() {
    namespace c = talvor::calvix;
    constexpr uint32_t kX = c::kWorkAreaBase;
    constexpr uint32_t kY = kX + 0x8000;
    constexpr uint32_t kZ = kY + 0x8000;
    constexpr uint32_t kD = kZ + 0x8000;
    return {
        {"1024-point transform", {c::kFourier, kX, 1024, 0}},
        {"vector add (4096)", {c::kAdd, 4096, kX, kY, kZ}},
        {"inner product (4096)", {c::kInner, 4096, kX, kY, kZ}},
        {"FIR filter (32 taps, 1024)", {c::kFir, kX, 32, kD, 1024, kZ}},
    };
}

// Writes a KV image's records into `dsp`, as a loader does.
void LoadImage(DspProcessor& dsp, std::span<const uint32_t> image) {
    size_t i = 1;  // after the magic
    while (i + 1 < image.size() && image[i] != 0xFFFFFFFFu) {
        const uint32_t address = image[i];
        const uint32_t words = image[i + 1] / 4;
        i += 2;
        for (uint32_t k = 0; k < words && i < image.size(); ++k, ++i)
            dsp.write32(address + 4 * k, image[i]);
    }
}

Outcome MathMips(DspEngine engine, uint64_t instructions, const MathRoutine& routine,
                 DspJit::Stats* jit = nullptr) {
    auto dsp = std::make_unique<DspProcessor>();
    dsp->core().set_engine(engine);
    const auto image = talvor::calvix::MathImage();
    LoadImage(*dsp, image);
    // Numbers (IEEE single, as the library writes them) for the work
    // area, written afresh before every call (a routine may work in place).
    std::vector<uint8_t> operands(4 * 0x8000);
    for (uint32_t k = 0; k < 0x8000; ++k) {
        const float value = static_cast<float>((k * 7919u) % 2001) / 1000.0f - 1.0f;
        std::memcpy(operands.data() + 4 * k, &value, 4);
    }
    DspCore& core = dsp->core();
    RunRequest request;
    request.stop_on_pir_write = true;
    request.stop_when_idle = false;
    double seconds = 0;
    while (core.instructions() < instructions) {
        dsp->write_block(talvor::calvix::kWorkAreaBase, operands.data(), operands.size());
        for (size_t k = 0; k < routine.block.size(); ++k)
            dsp->write32(talvor::calvix::kParameterBlock + 4 * static_cast<uint32_t>(k),
                         routine.block[k]);
        core.Reset();
        request.max_instructions = instructions - core.instructions();
        const double start = ThreadSeconds();
        core.Run(request);
        seconds += ThreadSeconds() - start;
    }
    if (jit != nullptr && core.jit() != nullptr) *jit = core.jit()->stats();
    return Outcome{static_cast<double>(core.instructions()) / seconds / 1e6, core.state().acc[1],
                   core.state().reg[R(5)], core.illegal_count()};
}
#endif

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
Outcome AcquisitionMips(DspEngine engine, uint64_t instructions) {
    auto dsp = std::make_unique<DspProcessor>();
    ReadyConverter converter;
    dsp->core().AttachSerial(&converter);
    dsp->core().set_engine(engine);
    const auto image = talvor::zelkan::ProgramImage();
    LoadImage(*dsp, image);
    DspCore& core = dsp->core();
    core.Reset();
    RunRequest request;
    request.max_instructions = instructions;
    request.stop_when_idle = false;
    const double start = ThreadSeconds();
    core.Run(request);
    const double seconds = ThreadSeconds() - start;
    Outcome out{static_cast<double>(core.instructions()) / seconds / 1e6, core.state().acc[1],
                core.state().reg[R(5)], core.illegal_count()};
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
    const double start = ThreadSeconds();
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
    const double seconds = ThreadSeconds() - start;
    std::printf("  (checksum %.6g, 0x%06X)\n", acc, static_cast<unsigned>(sink_bits));
    return static_cast<double>(operations) / seconds / 1e6;
}

struct ShortRun {
    double micros[kEngineCount] = {};
    bool same = true;
};

// A 1000-word straight-line program (CAU arithmetic, loads and stores, a
// multiply-accumulate) written afresh and run once, as a short host-started
// routine is: what decoding costs each engine before it can save anything.
ShortRun ShortPrograms(int rounds) {
    constexpr uint32_t kWords = 1000;
    constexpr int kRuns = 200;
    ShortRun out;
    std::vector<std::unique_ptr<DspProcessor>> dsp;
    for (int e = 0; e < kEngineCount; ++e) {
        dsp.push_back(std::make_unique<DspProcessor>());
        dsp.back()->core().set_engine(kEngines[e]);
    }
    uint32_t checks[kEngineCount] = {};
    for (int round = 0; round < rounds; ++round) {
        for (int e = 0; e < kEngineCount; ++e) {
            DspProcessor& d = *dsp[e];
            double seconds = 0;
            for (int run = 0; run < kRuns; ++run) {
                for (uint32_t k = 0; k < kWords; ++k) {
                    const uint32_t salt = static_cast<uint32_t>(run * 7 + round);
                    uint32_t word = 0;
                    switch (k % 5) {
                        case 0:
                            word = AddImmediate24(R(3), R(3), (k + salt) & 0xFF);
                            break;
                        case 1:
                            word = CauRegister(talvor::isa::kCauXor, R(4), R(3));
                            break;
                        case 2:
                            word = StoreRef(
                                R(4), Ref{R(6), talvor::isa::load_store::kIncrementStep, false});
                            break;
                        case 3:
                            word = Dau({talvor::isa::group::kDauC + 0, 0, false, false, Mem(2, 7),
                                        Mem(1, 7), NoZ});
                            break;
                        default:
                            word = LoadRef(
                                R(5), Ref{R(7), talvor::isa::load_store::kIncrementStep, false});
                            break;
                    }
                    d.write32(4 * k, word);
                }
                DspCore& core = d.core();
                core.Reset();
                core.state().reg[R(1)] = kX;
                core.state().reg[R(2)] = kH;
                core.state().reg[R(6)] = 0x8000;
                core.state().reg[R(7)] = kX;
                RunRequest request;
                request.max_instructions = kWords;
                request.stop_when_idle = false;
                const double start = ThreadSeconds();
                core.Run(request);
                seconds += ThreadSeconds() - start;
                checks[e] = checks[e] * 31 + core.state().reg[R(4)] + core.state().reg[R(5)];
            }
            const double micros = seconds / kRuns * 1e6;
            if (round == 0 || micros < out.micros[e]) out.micros[e] = micros;
        }
    }
    out.same = true;
    for (int e = 1; e < kEngineCount; ++e) out.same = out.same && checks[e] == checks[0];
    return out;
}

constexpr const char* kUsage =
    "usage: dsp_bench [--instructions N] [--rounds N]\n"
    "Simulated MIPS of the DSP model's engines (general, fast, blocks, jit) on a\n"
    "multiply-accumulate loop, a store-heavy DAU loop, a CAU-only loop and the\n"
    "acquisition program, beside a native C++ loop doing the MAC loop's arithmetic,\n"
    "all measured in the same run in CPU time of the simulating thread; then a\n"
    "1000-word program run once on each, and the jit engine's compile time per\n"
    "block with the words a compile must run to repay itself. Verdicts for the jit\n"
    "engine against 1000 MIPS (MAC loop), 300 MIPS (DAU loop) and 3 x the fast\n"
    "engine (acquisition program).\n"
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
        "DSP model engines (%llu instructions a figure, best of %d rounds, MIPS per\n"
        "CPU-second of the simulating thread)\n",
        static_cast<unsigned long long>(settings.instructions), settings.rounds);
    struct Workload {
        const char* name;
        std::vector<uint32_t> program;
        Outcome best[kEngineCount];
    };
    std::vector<Workload> workloads = {{"multiply-accumulate loop", Program(), {}},
                                       {"store-heavy DAU loop", ButterflyProgram(), {}},
                                       {"CAU-only loop", CauOnlyProgram(), {}}};
    double baseline = 0;
    // Interleaved, so that a burst of load on the shared machine hits all alike.
    for (int round = 0; round < settings.rounds; ++round) {
        for (Workload& w : workloads) {
            for (int e = 0; e < kEngineCount; ++e) {
                const Outcome o = SimulatedMips(kEngines[e], settings.instructions, w.program);
                if (o.mips > w.best[e].mips) w.best[e] = o;
            }
        }
        baseline = std::max(baseline, BaselineMops(settings.instructions));
    }
    bool same = true;
    auto agree_all = [](const Outcome* best) {
        bool agree = best[0].illegal == 0;
        for (int e = 1; e < kEngineCount; ++e) agree = agree && best[e].Same(best[0]);
        return agree;
    };
    auto row = [](const char* name, const double* mips, bool agree) {
        std::printf("%-28s %9.1f %9.1f %9.1f %9.1f %12.2fx %12.2fx%s\n", name, mips[0], mips[1],
                    mips[2], mips[3], mips[kJit] / mips[0], mips[kJit] / mips[kBlocks],
                    agree ? "" : "  DIFFERENT RESULTS");
    };
    std::printf("\n%-28s %9s %9s %9s %9s %13s %13s\n", "", "general", "fast", "blocks", "jit",
                "jit/general", "jit/blocks");
    for (const Workload& w : workloads) {
        const bool agree = agree_all(w.best);
        same = same && agree;
        double mips[kEngineCount];
        for (int e = 0; e < kEngineCount; ++e) mips[e] = w.best[e].mips;
        row(w.name, mips, agree);
    }
    double acq[kEngineCount] = {};
#if TALVOR_BENCH_ACQUISITION
    if (talvor::zelkan::ProgramAvailable()) {
        Outcome best[kEngineCount];
        for (int round = 0; round < settings.rounds; ++round) {
            for (int e = 0; e < kEngineCount; ++e) {
                const Outcome o = AcquisitionMips(kEngines[e], settings.instructions / 2);
                if (o.mips > best[e].mips) best[e] = o;
            }
        }
        const bool agree = agree_all(best);
        same = same && agree;
        for (int e = 0; e < kEngineCount; ++e) acq[e] = best[e].mips;
        row("acquisition program", acq, agree);
    }
#endif
    // The math image's routines, each against 3 x the fast engine; the jit
    // engine's compiles over all of them (one processor a routine).
    struct MathRow {
        std::string name;
        double mips[kEngineCount] = {};
    };
    std::vector<MathRow> math_rows;
    DspJit::Stats math_jit;
#if TALVOR_BENCH_MATH
    for (const MathRoutine& routine : MathRoutines()) {
        Outcome best[kEngineCount];
        for (int round = 0; round < settings.rounds; ++round) {
            for (int e = 0; e < kEngineCount; ++e) {
                DspJit::Stats stats;
                const Outcome o = MathMips(kEngines[e], settings.instructions / 4, routine, &stats);
                if (o.mips > best[e].mips) best[e] = o;
                if (e == kJit && round == 0) {
                    math_jit.compiled += stats.compiled;
                    math_jit.straight += stats.straight;
                    math_jit.words += stats.words;
                    math_jit.bytes += stats.bytes;
                    math_jit.seconds += stats.seconds;
                }
            }
        }
        const bool agree = agree_all(best);
        same = same && agree;
        MathRow math_row;
        math_row.name = std::string("math: ") + routine.name;
        for (int e = 0; e < kEngineCount; ++e) math_row.mips[e] = best[e].mips;
        row(math_row.name.c_str(), math_row.mips, agree);
        math_rows.push_back(math_row);
    }
#endif
    const Outcome* mac = workloads[0].best;
    const Outcome* dau = workloads[1].best;
    std::printf("%-28s %9.1f M operations/s (jit MAC loop costs %.1f x native)\n",
                "native C++ MAC loop", baseline, baseline / mac[kJit].mips);
    std::printf("%-28s %9.1f\n", "modelled TALVOR", kModelledMips);

    // What a compile costs and when it pays: the MAC loop's body compiled
    // afresh, against the time each of its words saves over the blocks engine.
    std::string no_jit;
    const bool jit_here = JitAvailable(&no_jit);
    if (jit_here) {
        CompileCost best;
        for (int round = 0; round < settings.rounds; ++round) {
            const CompileCost one = CompileCosts();
            if (round == 0 || one.first_us < best.first_us) best.first_us = one.first_us;
            if (round == 0 || one.later_us < best.later_us) best.later_us = one.later_us;
            best.words = one.words;
            best.bytes = one.bytes;
        }
        const double saved_us = 1.0 / mac[kBlocks].mips - 1.0 / mac[kJit].mips;  // a word
        std::printf(
            "\njit compile of the MAC loop's body (%llu words, %llu bytes of host code):\n"
            "  %.1f us the first in a core (code memory mapped), %.1f us each later one\n",
            static_cast<unsigned long long>(best.words),
            static_cast<unsigned long long>(best.bytes), best.first_us, best.later_us);
        if (saved_us > 0) {
            std::printf(
                "  break-even: %.0f words (first) and %.0f words (later) run compiled "
                "repay a compile;\n  the engine compiles a body after %llu words in host "
                "loops\n",
                best.first_us / saved_us, best.later_us / saved_us,
                static_cast<unsigned long long>(kJitCompileWords));
        } else {
            std::printf("  break-even: never (compiled code is no faster than blocks here)\n");
        }
        if (math_jit.compiled > 0 && !math_rows.empty()) {
            // Against the time a word saves in the transform over blocks.
            const double per_block =
                math_jit.seconds * 1e6 / static_cast<double>(math_jit.compiled);
            const double saved = 1.0 / math_rows[0].mips[kBlocks] - 1.0 / math_rows[0].mips[kJit];
            std::printf(
                "jit compiles in the math routines: %llu blocks (%llu straight-line, the rest "
                "do-loop bodies),\n  %.1f words and %.0f bytes of host code a block, %.1f us a "
                "block; break-even %s\n",
                static_cast<unsigned long long>(math_jit.compiled),
                static_cast<unsigned long long>(math_jit.straight),
                static_cast<double>(math_jit.words) / static_cast<double>(math_jit.compiled),
                static_cast<double>(math_jit.bytes) / static_cast<double>(math_jit.compiled),
                per_block,
                saved > 0 ? (std::to_string(static_cast<long long>(per_block / saved)) +
                             " words run compiled (at the transform's gain a word)")
                                .c_str()
                          : "never (no gain over blocks in the transform)");
        }
    } else {
        std::printf("\nthe jit engine cannot run generated code here (%s): it ran as blocks\n",
                    no_jit.c_str());
    }

    // Decoding cost: a fresh 1000-word straight-line program run once.
    const ShortRun short_run = ShortPrograms(settings.rounds);
    std::printf("\n1000-word program run once (decoding included), microseconds a run:\n");
    std::printf("  general %.1f, fast %.1f, blocks %.1f, jit %.1f (jit %s than blocks)\n",
                short_run.micros[0], short_run.micros[1], short_run.micros[2], short_run.micros[3],
                short_run.micros[kJit] <= short_run.micros[kBlocks] * 1.05
                    ? "not slower (within 5%)"
                    : "slower");
    same = same && short_run.same;

    std::printf("\nverdicts for the jit engine%s:\n", jit_here ? "" : " (running as blocks)");
    auto verdict = [](bool met) { return met ? "met" : "not met"; };
    std::printf("  MAC loop on jit %.1f MIPS against %.0f: %s\n", mac[kJit].mips, kMacTarget,
                verdict(mac[kJit].mips >= kMacTarget));
    std::printf("  store-heavy DAU loop on jit %.1f MIPS against %.0f: %s\n", dau[kJit].mips,
                kDauTarget, verdict(dau[kJit].mips >= kDauTarget));
    if (acq[1] > 0) {
        std::printf("  acquisition program on jit %.2f x the fast engine against %.0f x: %s\n",
                    acq[kJit] / acq[1], kProgramFactor,
                    verdict(acq[kJit] >= kProgramFactor * acq[1]));
    }
    for (const MathRow& m : math_rows) {
        std::printf("  %s on jit %.2f x the fast engine against %.0f x: %s\n", m.name.c_str(),
                    m.mips[kJit] / m.mips[1], kProgramFactor,
                    verdict(m.mips[kJit] >= kProgramFactor * m.mips[1]));
    }
    std::printf("  1000-word program run once on jit not slower than on blocks: %s\n",
                verdict(short_run.micros[kJit] <= short_run.micros[kBlocks] * 1.05));
    std::printf("  engines agree on every result: %s\n", same ? "yes" : "NO (WRONG)");
    return same ? 0 : 1;
}
