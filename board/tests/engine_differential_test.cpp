// Every engine against the general interpreter, word for word: the DSP
// programs the kit carries (the math image entered at each of its labels),
// hand-written edge cases run in slices of every small length, and random
// instruction streams. After every run the stop, the instruction and cycle
// counts, registers, flags, accumulators, the do loop, PIR, what the serial
// device saw and all 16 MiB of memory must agree.
//
// TALVOR_DIFFERENTIAL_LONG builds the long variant (CTest label "slow"):
// many more streams and longer runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/dsp_engine.h"
#include "board/dsp_jit.h"
#include "board/dsp_processor.h"
#include "board/tests/source_program.h"
#include "board/tests/words.h"

namespace talvor::board::testing {
namespace {

// The two variants' tests carry different suite names, so that CTest
// (which knows tests by name) keeps them apart.
#if defined(TALVOR_DIFFERENTIAL_LONG)
constexpr int kScale = 20;
#define ENGINE_SUITE EngineDifferentialLong
#else
constexpr int kScale = 1;
#define ENGINE_SUITE EngineDifferential
#endif
#define ENGINE_TEST_IN(suite, name) TEST(suite, name)
#define ENGINE_TEST(name) ENGINE_TEST_IN(ENGINE_SUITE, name)

// The jit engine twice: as it runs by default, and compiling every do-loop
// body the first time it runs as a host loop, so that short cases run
// compiled code too.
constexpr std::array<DspEngine, 5> kEngines = {
    DspEngine::kGeneral, DspEngine::kFast, DspEngine::kBlocks, DspEngine::kJit, DspEngine::kJit};
constexpr size_t kEagerJit = 4;

std::string EngineLabel(size_t i) {
    return std::string(EngineName(kEngines[i])) + (i == kEagerJit ? " compiling at once" : "");
}

// A converter-like device whose words depend on the cycle they are taken at
// and on what the program wrote, so every engine must hand it the same
// cycles in the same order.
class ClockedDevice final : public SerialDevice {
  public:
    void Output(uint32_t value, int bytes, uint64_t cycle) override {
        last_output_ = value * 31 + static_cast<uint32_t>(bytes) + static_cast<uint32_t>(cycle);
        ++epoch_;
    }
    bool InputFull(uint64_t cycle) override { return cycle / 37 > taken_slot_; }
    uint32_t TakeInput(uint64_t cycle) override {
        taken_slot_ = cycle / 37;
        ++epoch_;
        return static_cast<uint32_t>(cycle * 2654435761u) ^ last_output_;
    }
    bool OutputFull(uint64_t cycle) override { return cycle % 5 == 0; }
    uint64_t NextEvent(uint64_t cycle) override { return (cycle / 37 + 1) * 37; }
    uint64_t Epoch() const override { return epoch_; }
    std::array<uint64_t, 3> Seen() const { return {taken_slot_, last_output_, epoch_}; }

  private:
    uint64_t taken_slot_ = 0;
    uint32_t last_output_ = 0;
    uint64_t epoch_ = 0;
};

// One processor per engine, with the same memory and state.
struct Engines {
    std::array<std::unique_ptr<DspProcessor>, kEngines.size()> dsp;
    std::array<std::unique_ptr<ClockedDevice>, kEngines.size()> device;
    Engines() {
        for (size_t i = 0; i < kEngines.size(); ++i) {
            dsp[i] = std::make_unique<DspProcessor>();
            device[i] = std::make_unique<ClockedDevice>();
            dsp[i]->core().set_engine(kEngines[i]);
            if (i == kEagerJit) dsp[i]->core().set_jit_threshold(0);
            dsp[i]->core().AttachSerial(device[i].get());
        }
    }
    void ForEach(const std::function<void(DspProcessor&)>& action) {
        for (auto& d : dsp) action(*d);
    }
    void Write32(uint32_t address, uint32_t word) {
        ForEach([&](DspProcessor& d) { d.write32(address, word); });
    }
    void Load(const std::vector<uint32_t>& words, uint32_t address = 0) {
        for (size_t i = 0; i < words.size(); ++i)
            Write32(address + 4 * static_cast<uint32_t>(i), words[i]);
    }
    void Start(uint32_t pc) {
        ForEach([&](DspProcessor& d) {
            d.core().Reset();
            d.core().state().pc = pc;
            d.core().state().npc = (pc + 4) & 0xFFFFFF;
        });
    }
    void SetState(const DspState& state) {
        ForEach([&](DspProcessor& d) { d.core().state() = state; });
    }
    // Runs every engine; true when they stopped alike and agree.
    // Memory is compared whole when `with_memory`, else its first 64 KiB
    // (where the tests' code and data live).
    void RunAndCompare(const RunRequest& request, const std::string& what,
                       bool with_memory = true) {
        std::array<StopReason, kEngines.size()> stops{};
        for (size_t i = 0; i < kEngines.size(); ++i) stops[i] = dsp[i]->core().Run(request);
        for (size_t i = 1; i < kEngines.size(); ++i) {
            const std::string label = what + " [" + EngineLabel(i) + "]";
            ASSERT_EQ(static_cast<int>(stops[i]), static_cast<int>(stops[0])) << label;
            Compare(*dsp[0], *dsp[i], label, with_memory);
            ASSERT_EQ(device[i]->Seen(), device[0]->Seen()) << label << ": serial device";
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
    static void Compare(const DspProcessor& reference, const DspProcessor& other,
                        const std::string& what, bool with_memory) {
        const DspCore& g = reference.core();
        const DspCore& f = other.core();
        ASSERT_EQ(f.instructions(), g.instructions()) << what;
        ASSERT_EQ(f.cycle(), g.cycle()) << what;
        ASSERT_EQ(f.illegal_count(), g.illegal_count()) << what;
        ASSERT_EQ(f.last_illegal_address(), g.last_illegal_address()) << what;
        ASSERT_EQ(f.state().pc, g.state().pc) << what;
        ASSERT_EQ(f.state().npc, g.state().npc) << what;
        for (uint32_t r = 0; r < 32; ++r)
            ASSERT_EQ(f.state().reg[r], g.state().reg[r]) << what << " reg code " << r;
        const DspState& a = f.state();
        const DspState& b = g.state();
        using Flags = std::array<int, 8>;
        const Flags fa = {a.n, a.z, a.v, a.c, a.dn, a.dz, a.dv, a.du};
        const Flags fb = {b.n, b.z, b.v, b.c, b.dn, b.dz, b.dv, b.du};
        ASSERT_EQ(fa, fb) << what << ": flags n z v c dn dz dv du";
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(std::memcmp(&a.acc[k], &b.acc[k], sizeof(double)), 0)
                << what << " a" << k << ": " << a.acc[k] << " vs " << b.acc[k];
        }
        ASSERT_EQ(std::memcmp(&a, &b, sizeof(DspState)), 0) << what << ": state";
        ASSERT_EQ(other.pir, reference.pir) << what;
        const uint8_t* x = other.memory();
        const uint8_t* y = reference.memory();
        const size_t size = with_memory ? DspProcessor::kMemorySize : 0x10000;
        if (std::memcmp(x, y, size) == 0) return;
        const auto [ix, iy] = std::mismatch(x, x + size, y);
        FAIL() << what << ": memory differs at 0x" << std::hex << (ix - x);
    }
    // Runs in slices of the given lengths, comparing after each, until the
    // reference stops for something other than the budget or `total` words ran.
    void RunInSlices(RunRequest request, const std::vector<uint64_t>& lengths, uint64_t total,
                     const std::string& what) {
        for (size_t k = 0; dsp[0]->core().instructions() < total; ++k) {
            request.max_instructions = lengths[k % lengths.size()];
            RunAndCompare(request, what + " slice " + std::to_string(k), false);
            if (::testing::Test::HasFatalFailure()) return;
        }
        RunAndCompare(RunRequest{.max_instructions = 1}, what + " end");
    }
};

SourceProgram AssembleFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return SourceProgram::Assemble(text.str());
}

// ---- the kit's programs ----

ENGINE_TEST(KitProgramsFromTheirStart) {
    const std::filesystem::path root = TALVOR_SOURCE_DIR;
    for (const char* file :
         {"acqlib/dsp/acquire.dsp", "mathlib/dsp/calvix.dsp", "monitor/stub/stub.dsp"}) {
        const SourceProgram program = AssembleFile(root / file);
        ASSERT_TRUE(program.ok) << file << ": " << program.console;
        Engines engines;
        engines.ForEach([&](DspProcessor& d) { program.LoadInto(d); });
        RunRequest request;
        request.stop_on_pir_write = true;
        request.stop_on_illegal = true;
        const uint64_t budgets[] = {1, 2, 3, 517, 4096, 100000, 300000 * kScale};
        for (int round = 0; round < 21; ++round) {
            request.max_instructions = budgets[round % 7];
            engines.RunAndCompare(request, std::string(file) + " round " + std::to_string(round),
                                  round % 7 == 6);
            if (::testing::Test::HasFatalFailure()) return;
            // Host-style pokes of PIR between runs, as the libraries do.
            engines.ForEach([&](DspProcessor& d) { d.pir = static_cast<uint16_t>(round); });
        }
    }
}

// The math image entered at each of its code labels with a parameter block
// of pointers into a work area of numbers: every routine and helper runs,
// and so does code entered where nothing would enter it.
ENGINE_TEST(MathImageAtEachLabel) {
    const SourceProgram program =
        AssembleFile(std::filesystem::path(TALVOR_SOURCE_DIR) / "mathlib/dsp/calvix.dsp");
    ASSERT_TRUE(program.ok) << program.console;
    std::vector<std::pair<std::string, uint32_t>> labels;
    for (const auto& [name, value] : program.symbols) {
        if (value >= 0x70 && value < 0x2274 && value % 4 == 0) labels.emplace_back(name, value);
    }
    ASSERT_GT(labels.size(), 10u);
    std::mt19937 random(27);
    Engines engines;
    engines.ForEach([&](DspProcessor& d) { program.LoadInto(d); });
    for (const auto& [name, entry] : labels) {
        // Parameters: the entry, then work-area vectors and small counts.
        engines.Write32(0x3C, entry);
        for (uint32_t k = 0; k < 12; ++k)
            engines.Write32(0x40 + 4 * k, k % 3 == 2 ? 1 + random() % 40 : 0x2674 + 0x400 * k);
        for (uint32_t at = 0x2674; at < 0x2674 + 0x3000; at += 4) {
            const float value =
                static_cast<float>(static_cast<int>(random() % 2001) - 1000) / 37.0f;
            uint32_t bits;
            std::memcpy(&bits, &value, 4);
            engines.Write32(at, bits);
        }
        engines.Start(random() % 2 ? 0 : entry);
        RunRequest request;
        request.stop_on_pir_write = true;
        request.stop_on_illegal = true;
        request.max_instructions = 20000 * kScale;
        engines.RunAndCompare(request, "calvix at " + name);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// ---- hand-written edge cases ----

struct EdgeCase {
    const char* name;
    std::vector<uint32_t> code;           // at 0
    std::function<void(Engines&)> setup;  // data, registers; may be empty
    uint32_t stop_address = kNoStopAddress;
    bool stop_on_pir = false;
    uint64_t total = 400;
    bool rewrites_into_data = false;  // its stores turn code into undecodable words
    bool straight = false;            // the jit engine compiles straight blocks of it
    bool compiles = true;             // (compiled cases) it runs compiled code
};

constexpr uint32_t kData = 0x1000;

// A word's low half written by a 16-bit store: how the programs below
// rewrite an add's immediate.
std::vector<EdgeCase> EdgeCases() {
    using namespace isa;
    const uint32_t dau_mac = Dau({group::kDauC + 0, 0, false, false, Mem(2, 7), Mem(1, 7), NoZ});
    const uint32_t dau_store =
        Dau({group::kDauA + 5, 1, false, false, Mem(1, 7), Mem(2, 7), Mem(3, 7)});
    auto floats = [](Engines& e) {
        for (uint32_t k = 0; k < 64; ++k) {
            e.Write32(kData + 4 * k, 0x00000080u + (k << 8));           // near 1.0
            e.Write32(kData + 0x400 + 4 * k, 0x0000007Fu + (k << 12));  // near 0.5
        }
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = kData;
            d.core().state().reg[R(2)] = kData + 0x400;
            d.core().state().reg[R(3)] = kData + 0x800;
        });
    };
    return {
        {"a store rewrites the next word of its own block",
         {Load24(R(4), 0x14), Load24(R(5), 7), StoreRef(R(5), Ref{R(4)}, 2), Nop(), Nop(),
          AddImmediate24(R(6), R(6), 1), CauStep(R(5), true), Goto24(0, 0x8), Nop()},
         {}},
        {"a do loop body rewrites its own next pass",
         {Load24(R(4), 0x10), Load24(R(5), 0x1234), DoCount(2, 20), StoreRef(R(5), Ref{R(4)}, 2),
          AddImmediate24(R(6), R(6), 1), AddImmediate24(R(5), R(5), 1), Goto24(0, 0x8), Nop()},
         {}},
        {"do loops at their limits: one word once, one word many times, a register count of 0",
         {DoCount(1, 1), CauStep(R(3), true), DoCount(1, 2048), CauStep(R(4), true),
          Load24(R(8), 0), DoRegister(1, R(8)), CauStep(R(5), true), DoRegister(2, R(9)),
          CauStep(R(6), true), CauImmediate(kCauXor, R(7), 0x55), Goto24(0, 0), Nop()},
         [](Engines& e) { e.ForEach([](DspProcessor& d) { d.core().state().reg[R(9)] = 3; }); },
         kNoStopAddress,
         false,
         6000},
        {"transfers at a do loop's end and in delay slots",
         {DoCount(3, 5),
          CauStep(R(3), true),
          Goto24(0, 0x40),
          CauStep(R(4), true),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          Nop(),
          /*0x40*/ Goto24(0, 0x50),
          Goto24(0, 0x60),
          Nop(),
          Nop(),
          /*0x50*/ CauStep(R(5), true),
          Nop(),
          Nop(),
          Nop(),
          /*0x60*/ CauStep(R(6), true),
          Call24(0x70),
          CauStep(R(7), true),
          Nop(),
          /*0x70*/ Return(),
          CauStep(R(8), true),
          Goto24(0, 0),
          Nop()},
         {}},
        {"decrement-and-branch loops with flags set and overwritten between",
         {Load24(R(3), 10), CauImmediate(kCauSubtract, R(4), 1), CauRegister(kCauAdd, R(5), R(4)),
          CauMove(R(6), R(5)), CauImmediate(kCauCompare, R(6), 3), Branch(10 /*ge*/, 0, 0x20),
          CauImmediate(kCauXor, R(7), 1), Nop(),
          /*0x20*/ DecrementBranch(R(3), 0, 0x4), CauRegister(kCauAdd, R(8), R(6)), Goto24(0, 0),
          Nop()},
         {}},
        {"a multiply-accumulate loop with taps stored, stopped mid-loop",
         {DoCount(2, 30), dau_mac, dau_store, CauStep(R(9), true), Load24(R(1), kData),
          Load24(R(2), kData + 0x400), Load24(R(3), kData + 0x800), Goto24(0, 0), Nop()},
         floats,
         0x8},
        {"PIR written inside a loop",
         {DoCount(3, 40), CauStep(R(3), true), StoreIo(R(3), kIoPir, 2), CauStep(R(4), false),
          Goto24(0, 0), Nop()},
         {},
         kNoStopAddress,
         true},
        {"a store into the running do-loop body from a DAU result",
         {Load24(R(3), 0x0C), DoCount(2, 6),
          Dau({group::kDauA + 5, 1, false, false, Mem(1, 0), Mem(2, 0), Mem(3, 0)}),
          CauStep(R(5), true), Goto24(0, 0), Nop()},
         floats,
         kNoStopAddress,
         false,
         400,
         true},
    };
}

// Runs `edge` on every engine in slices of `lengths` words and compares
// them; then `after` looks at the engines.
void RunEdgeCaseInSlices(const EdgeCase& edge, const std::vector<uint64_t>& lengths,
                         const std::function<void(Engines&, const std::string&)>& after = {}) {
    Engines engines;
    engines.Load(edge.code);
    if (edge.setup) edge.setup(engines);
    engines.Start(0);
    RunRequest request;
    request.stop_address = edge.stop_address;
    request.stop_on_pir_write = edge.stop_on_pir;
    request.stop_on_illegal = true;
    request.stop_when_idle = false;
    const std::string what =
        std::string(edge.name) + " (slices of " + std::to_string(lengths[0]) + ")";
    engines.RunInSlices(request, lengths, edge.total, what);
    if (::testing::Test::HasFatalFailure()) return;
    // The cases run as written: an undecodable word is a mistake in them.
    if (!edge.rewrites_into_data) {
        EXPECT_EQ(engines.dsp[0]->core().illegal_count(), 0u)
            << what << " at " << engines.dsp[0]->core().last_illegal_address() << " word "
            << std::hex << engines.dsp[0]->core().last_illegal_word();
    }
    if (after) after(engines, what);
}

ENGINE_TEST(EdgeCasesInSlicesOfEverySmallLength) {
    for (const EdgeCase& edge : EdgeCases()) {
        for (const std::vector<uint64_t>& lengths : std::vector<std::vector<uint64_t>>{
                 {1}, {2}, {3}, {5, 7, 11}, {64, 1}, {513}, {100000}}) {
            RunEdgeCaseInSlices(edge, lengths);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// Do-loop bodies the jit engine compiles: every CAU form it does inline and
// some it calls, the multiply-accumulate in each sign form with values that
// saturate and flush, and pointers that read across the top of memory. Run
// in slices of every small length, and checked to have run compiled code.
std::vector<EdgeCase> CompiledLoopCases() {
    using namespace isa;
    auto mac = [](uint32_t m, uint32_t n, bool negate, bool minus, Operand x, Operand y) {
        return Dau({group::kDauC + m, n, negate, minus, x, y, NoZ});
    };
    auto registers = [](Engines& e) {
        e.ForEach([](DspProcessor& d) {
            uint32_t value = 0x9E3779u;
            for (int r = 1; r <= 22; ++r) {
                value = (value * 1103515245u + 12345u) & 0xFFFFFF;
                d.core().state().reg[R(r)] = value;
            }
        });
    };
    // Words of every kind: ordinary values of both signs, the largest and
    // smallest exponents (products that saturate or flush), zero words.
    auto floats = [](Engines& e) {
        uint32_t value = 12345;
        for (uint32_t k = 0; k < 512; ++k) {
            value = value * 1664525u + 1013904223u;
            uint32_t word = (value & 0xFFFFFF00u) | (0x70 + (value >> 4) % 32);
            if (k % 11 == 3) word = (value & 0xFFFFFF00u) | 0xFF;
            if (k % 13 == 5) word = (value & 0xFFFFFF00u) | 0x01;
            // Both operands of passes 10 to 15: products just below the word's range.
            if ((k >= 60 && k < 96) || (k >= 296 && k < 320))
                word = (value & 0xFFFFFF00u) | (0x38 + k % 16);
            if (k % 17 == 7) word = 0;
            e.Write32(kData + 4 * k, word);
        }
        for (uint32_t at = 0xFFFFE0; at <= 0xFFFFFC; at += 4) e.Write32(at, 0x40000081u + at);
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = kData;
            d.core().state().reg[R(2)] = kData + 0x400;
            d.core().state().acc[1] = 0x1p120;
        });
    };
    const std::vector<uint32_t> cau_body = {
        CauRegister(kCauAdd, R(3), R(4), R(5)),
        CauRegister(kCauSubtract, R(4), R(3), R(6), {.wide = false}),
        CauRegister(kCauReverseSubtract, R(5), R(3), R(4)),
        CauRegister(kCauXor, R(6), R(5)),
        CauRegister(kCauOr, R(7), R(3), R(8), {.wide = false}),
        CauRegister(kCauAnd, R(8), R(4)),
        CauRegister(kCauAndNot, R(9), R(3), R(7)),
        CauImmediate(kCauAndNot, R(10), 0x7FF1),
        CauImmediate(kCauOr, R(10), 0x8420, false),
        CauStep(R(10), true),
        CauStep(R(12), false, {.wide = false}),
        CauImmediate(kCauReverseSubtract, R(11), 0x1234),
        CauImmediate(kCauSubtract, R(12), 0x8001, false),
        CauImmediate(kCauXor, R(13), 0xF0F0, false),
        CauImmediate(kCauReverseSubtract, R(20), 0x8123, false),
        CauMove(R(14), R(3), {.wide = false}),
        CauMove(R(15), R(9)),
        AddImmediate24(R(16), R(16), 0xFFF0),
        Load24(R(17), 0x123456),
        Load16(R(18), 0, 0xBEEF),
        CauRegister(kCauCompare, R(3), R(4)),
        CauRegister(kCauShiftRight3, R(19), R(3)),
        CauRegister(kCauHash, R(21), R(4), R(5)),
        CauRegister(kCauAdd, R(22), R(6), R(7), {.wide = false}),
    };
    std::vector<uint32_t> cau = {DoCount(static_cast<uint32_t>(cau_body.size()), 400)};
    cau.insert(cau.end(), cau_body.begin(), cau_body.end());
    cau.insert(cau.end(), {CauStep(R(3), true), Goto24(0, 0), Nop()});
    const uint32_t mac_words[] = {
        mac(0, 0, false, false, Mem(2, 7), Mem(1, 7)),
        mac(1, 1, true, true, Mem(2, 7), Mem(1, 7)),
        mac(kMultiplicandZero, 2, false, true, Mem(2, 7), Mem(1, 7)),
        mac(kMultiplicandZero, 3, false, false, Mem(2, 7), Mem(1, 7)),
        mac(3, 3, true, false, Mem(1, 7), Mem(1, 7)),   // one pointer for both: called
        mac(2, 0, false, false, Mem(2, 1), Mem(1, 7)),  // another step: called
    };
    std::vector<uint32_t> macs = {DoCount(7, 30)};
    macs.insert(macs.end(), std::begin(mac_words), std::end(mac_words));
    macs.insert(macs.end(), {CauStep(R(9), true), Load24(R(1), kData), Load24(R(2), kData + 0x400),
                             Goto24(0, 0), Nop()});
    // Products just below the word's range, then about its top: a1 sums
    // them (what a pass leaves carries into the next, compiled or not).
    auto edges = [](Engines& e) {
        for (uint32_t k = 0; k < 256; ++k) {
            const uint32_t exponent = k < 128 ? 0x3A + k % 6 : 0xBC + k % 12;
            const uint32_t fraction = (k * 0x9E3779u) & 0xFFFFFF00u;
            e.Write32(kData + 0x800 + 4 * k, fraction | exponent);
            e.Write32(kData + 0xC00 + 4 * k, (fraction ^ 0x5A5A5A00u) | exponent);
        }
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = kData + 0x800;
            d.core().state().reg[R(2)] = kData + 0xC00;
        });
    };
    // A storing body whose pointer climbs through the words before it and
    // into its own first word after some sixty passes: the compiled loop is
    // left mid-pass, after many whole ones.
    std::vector<uint32_t> climbing = {Goto24(0, 0x100), Nop()};
    climbing.resize(0x100 / 4, Nop());
    climbing.insert(climbing.end(),
                    {DoCount(3, 200), AddImmediate24(R(6), R(6), 1),
                     StoreRef(R(5), Ref{R(8), load_store::kIncrementStep}, 2),
                     Dau({group::kDauA + 5, 1, false, false, Mem(1, 7), Mem(2, 7), Mem(3, 7)}),
                     Goto24(0, 0), Nop()});
    auto climbing_setup = [floats](Engines& e) {
        floats(e);
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(3)] = kData + 0x800;
            d.core().state().reg[R(5)] = 3;
            d.core().state().reg[R(8)] = 0x80;
        });
    };
    // Every DAU form the jit engine does inline, in one storing body: form A
    // with M = 0.0, 1.0 and an accumulator, forms B, C (with Z) and D,
    // sources in memory and in accumulators, every post-modify ("--", "++",
    // r15 and r16 steps, none, the reverse carry on Z), one pointer for
    // both operands, results that saturate, flush, round (ties both ways)
    // and zero words whose fraction is not zero. Z's pointer walks through
    // the next words' operands, so stores land where later words read.
    const std::vector<uint32_t> dau_body = {
        Dau({group::kDauA + kMultiplicandZero, 0, true, false, A0, Mem(1, 7), Mem(3, 7)}),
        Dau({group::kDauA + kMultiplicandOne, 1, false, true, Mem(1, 7), Mem(2, 6), NoZ}),
        Dau({group::kDauA + 0, 2, false, false, Mem(2, 1), A1, Mem(3, 7)}),
        Dau({group::kDauB + 2, 3, true, true, Mem(2, 7), Mem(1, 0), Mem(3, 7)}),
        Dau({group::kDauC + 3, 0, false, false, A1, Mem(2, 7), Mem(3, 2)}),
        Dau({group::kDauA + kMultiplicandFormD, 1, true, false, Mem(2, 7), Mem(1, 7), Mem(3, 6)}),
        Dau({group::kDauC + kMultiplicandZero, 2, false, true, Mem(1, 7), Mem(1, 7), Mem(3, 7)}),
        Dau({group::kDauA + kMultiplicandOne, 3, true, false, Mem(1, 7), Mem(1, 7), Mem(3, 7)}),
        Dau({group::kDauB + kMultiplicandZero, 0, false, false, A2, Mem(2, 7), NoZ}),
        // Z stepped with the reverse carry (bit-reversed order), by r16 and "++".
        Dau({group::kDauC + 1, 2, false, false, Mem(1, 7), Mem(2, 7), Mem(3, 2), true}),
        Dau({group::kDauA + kMultiplicandOne, 1, false, true, Mem(1, 7), Mem(2, 7), Mem(3, 7),
             true}),
    };
    std::vector<uint32_t> daus = {DoCount(static_cast<uint32_t>(dau_body.size()), 24)};
    daus.insert(daus.end(), dau_body.begin(), dau_body.end());
    daus.insert(daus.end(), {CauStep(R(9), true), Load24(R(1), kData), Load24(R(2), kData + 0x200),
                             Load24(R(3), kData + 0x380), Goto24(0, 0), Nop()});
    auto dau_setup = [floats](Engines& e) {
        floats(e);
        // Pairs whose sums are exact ties between two words (1 + 2^-23 and
        // 2^-24, of both signs), zero words with a fraction, then the rest.
        for (uint32_t k = 0; k < 512; k += 6) {
            e.Write32(kData + 4 * k, k % 12 ? 0x00000180u : 0xFFFFFE80u);
            e.Write32(kData + 4 * k + 4, 0x00000068u);
            e.Write32(kData + 4 * k + 8, 0x5A5A5A00u);
        }
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = kData;
            d.core().state().reg[R(2)] = kData + 0x200;
            d.core().state().reg[R(3)] = kData + 0x380;
            d.core().state().reg[R(15)] = 8;
            d.core().state().reg[R(16)] = 0xFFFFF4;
        });
    };
    // The same body with its pointers at the top of memory: reads and
    // stores that wrap to address 0 (a store there is a hit by rule; it
    // lands on the first word, which only starts the program).
    std::vector<uint32_t> dau_top = {Goto24(0, 0x100), Nop()};
    dau_top.resize(0x100 / 4, Nop());
    dau_top.push_back(DoCount(static_cast<uint32_t>(dau_body.size()), 3));
    dau_top.insert(dau_top.end(), dau_body.begin(), dau_body.end());
    dau_top.insert(dau_top.end(),
                   {CauStep(R(9), true), Load24(R(1), 0xFFFFE2), Load24(R(2), 0xFFFFEC),
                    Load24(R(3), 0xFFFFF1), Goto24(0, 0x100), Nop()});
    auto dau_top_setup = [floats](Engines& e) {
        floats(e);
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = 0xFFFFE2;
            d.core().state().reg[R(2)] = 0xFFFFEC;
            d.core().state().reg[R(3)] = 0xFFFFF1;
            d.core().state().reg[R(15)] = 4;
            d.core().state().reg[R(16)] = 0xFFFFF8;
        });
    };
    // A storing DAU body whose Z pointer climbs into its own first word: the
    // compiled loop is left mid-pass right after the store, with the flags
    // of an in-range result set over those of a zero one. The word stored
    // is undecodable, so the run stops at it with those flags to compare.
    std::vector<uint32_t> dau_climbing = {Goto24(0, 0x100), Nop()};
    dau_climbing.resize(0x100 / 4, Nop());
    dau_climbing.insert(
        dau_climbing.end(),
        {DoCount(2, 200),
         Dau({group::kDauA + kMultiplicandZero, 0, false, false, A0, Mem(1, 0), NoZ}),
         Dau({group::kDauA + kMultiplicandZero, 1, false, false, A0, Mem(2, 7), Mem(3, 7)}),
         Goto24(0, 0x100), Nop()});
    auto dau_climbing_setup = [floats](Engines& e) {
        floats(e);
        // A word of no instruction group that is also an ordinary number.
        for (uint32_t k = 0; k < 256; ++k) e.Write32(kData + 0x1400 + 4 * k, 0x08000080u);
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = kData + 0x1000;  // a zero word
            d.core().state().reg[R(2)] = kData + 0x1400;
            d.core().state().reg[R(3)] = 0x80;
        });
    };
    // A compiled DAU store across a page boundary, a byte below it, into
    // the last word of a hot straight-line block that ends there (after a
    // transfer's slot): both pages' write counts must change, or the block
    // would run as it was. The numbers stored put new immediates into the
    // block's add (the word moves up a byte) and into the next block's first
    // add (the store's top byte).
    std::vector<uint32_t> across = {Goto24(0, 0x1C0), Nop()};
    across.resize(0x1C0 / 4, Nop());
    for (int k = 0; k < 14; ++k) across.push_back(AddImmediate24(R(6), R(6), 1));
    across.insert(across.end(), {/*0x1F8*/ Goto24(0, 0x200), AddImmediate24(R(10), R(10), 1),
                                 /*0x200*/ AddImmediate24(R(11), R(11), 0)});
    // A second hot block from 0x200, whose first word's low byte the store
    // also rewrites.
    for (int k = 0; k < 15; ++k) across.push_back(AddImmediate24(R(12), R(12), 1));
    across.insert(
        across.end(),
        {Load24(R(3), 0x1FD), DoCount(2, 6),
         Dau({group::kDauA + kMultiplicandZero, 0, false, false, A0, Mem(1, 7), Mem(3, 1)}),
         CauStep(R(9), true), CauImmediate(kCauAnd, R(1), 0x4FFF), Goto24(0, 0x1C0), Nop()});
    // 1024 numbers at 0x4000, gone round again and again.
    auto across_setup = [](Engines& e) {
        for (uint32_t k = 0; k < 1024; ++k)
            e.Write32(0x4000 + 4 * k, (AddImmediate24(R(10), R(10), (k % 255 + 1) << 8 | 1) >> 8) |
                                          (k % 127 + 1) << 24);
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = 0x4000;
            d.core().state().reg[R(15)] = 0x10000;
        });
    };
    // Straight-line blocks (outside do loops) hot enough to compile, each
    // ending in a transfer and its delay slot; slices end inside them.
    std::vector<uint32_t> straight = {Load24(R(1), kData), Load24(R(2), kData + 0x200),
                                      Load24(R(3), kData + 0x380)};
    straight.insert(straight.end(), dau_body.begin(), dau_body.end());
    straight.insert(straight.end(), cau_body.begin(), cau_body.begin() + 10);
    straight.insert(straight.end(), {Goto24(0, 0), CauStep(R(9), true)});
    // Stores into later words of the running block: a pure 16-bit store
    // (rewriting an add's immediate) and a plain one through an address.
    std::vector<uint32_t> self_storing = {Load24(R(4), 4 * 15), AddImmediate24(R(5), R(5), 3),
                                          StoreRef(R(5), Ref{R(4)}, 2)};
    for (int k = 0; k < 12; ++k) self_storing.push_back(AddImmediate24(R(7 + k % 4), R(7), k));
    self_storing.insert(
        self_storing.end(),
        {/*15*/ AddImmediate24(R(6), R(6), 1), StoreDirect(R(5), 4 * 18, 2), CauStep(R(11), true),
         /*18*/ AddImmediate24(R(12), R(12), 1), Goto24(0, 0), Nop()});
    // Plain words inside a block (a dauc load; a DAU word no form takes,
    // undecodable: the run stops right after it) and a PIR write after one.
    std::vector<uint32_t> plain = {Dauc(0x10)};
    plain.insert(plain.end(), cau_body.begin(), cau_body.begin() + 12);
    plain.insert(plain.end(),
                 {Dau({group::kDauB + 5, 1, false, false, Mem(1, 7), Mem(2, 7), NoZ}),
                  CauStep(R(3), true), CauStep(R(4), false), Dauc(0), Goto24(0, 0), Nop()});
    std::vector<uint32_t> pir(cau_body.begin(), cau_body.begin() + 18);
    pir.insert(pir.end(), {StoreIo(R(3), kIoPir, 2), Goto24(0, 0), Nop()});
    const auto straight_setup = [registers, dau_setup](Engines& e) {
        registers(e);
        dau_setup(e);
    };
    // One-word do loops of plain words (the conversions the math image
    // runs over every operand, in place) and a pure DAU add, compiled; the
    // numbers include IEEE infinities, NaNs and denormals.
    const std::vector<uint32_t> conversions = {
        Load24(R(1), kData), DoCount(1, 90), Special(kFunctionDsp, 0, Mem(1, 0), Mem(1, 7)),
        Load24(R(1), kData), Load24(R(2), kData + 0x200), Load24(R(3), kData + 0x400),
        DoCount(1, 40),
        Dau({group::kDauA + kMultiplicandOne, 0, false, false, Mem(2, 7), Mem(1, 7), Mem(3, 7)}),
        // Z written through "the same pointer as Y", as the math image does it.
        Load24(R(1), kData), DoCount(1, 90),
        Special(kFunctionIeee, 1, Mem(1, 0), Mem(isa::kDauPointerSameAsPrevious, 7)), Goto24(0, 0),
        Nop()};
    auto ieee_setup = [](Engines& e) {
        uint32_t value = 99;
        for (uint32_t k = 0; k < 512; ++k) {
            value = value * 1664525u + 1013904223u;
            const uint32_t specials[] = {0x7F800000u, 0xFF800000u, 0x7FC00001u,
                                         0x00000001u, 0x80000000u, 0x00400000u};
            e.Write32(kData + 4 * k, k % 9 == 4 ? specials[k % 6] : value);
        }
    };
    // A do loop of plain words, one storing into the body's own code every
    // pass (its own address field): compiled code left after it each pass.
    const std::vector<uint32_t> plain_loop = {Load24(R(6), 0x20),
                                              DoCount(4, 50),
                                              AddImmediate24(R(6), R(6), 1),
                                              Dauc(0x10),
                                              /*0x10*/ StoreDirect(R(6), 0x10, 2),
                                              CauStep(R(7), true),
                                              Goto24(0, 0),
                                              Nop()};
    // Conversions in a hot straight block: what they leave in the
    // accumulators' word views stays to be compared.
    std::vector<uint32_t> straight_conversions = {Load24(R(1), kData),
                                                  Load24(R(2), kData + 0x100),
                                                  Special(kFunctionIeee, 1, Mem(1, 7), Mem(2, 7)),
                                                  Special(kFunctionDsp, 2, Mem(1, 7)),
                                                  Special(kFunctionDsp, 3, Mem(1, 6), Mem(2, 0)),
                                                  Special(kFunctionIeee, 0, Mem(2, 7))};
    straight_conversions.insert(straight_conversions.end(), cau_body.begin(),
                                cau_body.begin() + 12);
    straight_conversions.insert(straight_conversions.end(),
                                {AddImmediate24(R(9), R(9), 8), Goto24(0, 0), Nop()});
    // Word views set before compiled code that writes their accumulators:
    // a hot straight block must leave them cleared; so must a storing loop
    // left mid-pass on a late pass of a compiled run (its Z pointer coming
    // down onto the body's last word, undecodable once stored, so the run
    // stops there).
    std::vector<uint32_t> view_block = {Special(kFunctionIeee, 1, Mem(4, 0)), Goto24(0, 0x100),
                                        Nop()};
    view_block.resize(0x100 / 4, Nop());
    view_block.push_back(
        Dau({group::kDauA + kMultiplicandZero, 1, false, false, A0, Mem(1, 0), NoZ}));
    for (int k = 0; k < 16; ++k) view_block.push_back(AddImmediate24(R(6), R(6), 1));
    view_block.insert(view_block.end(), {Goto24(0, 0), Nop()});
    std::vector<uint32_t> view_loop = {Goto24(0, 0x100), Nop()};
    view_loop.resize(0x100 / 4, Nop());
    view_loop.insert(
        view_loop.end(),
        {Special(kFunctionIeee, 0, Mem(4, 0)), DoCount(2, 10),
         Dau({group::kDauA + kMultiplicandZero, 1, false, false, A0, Mem(2, 7), Mem(3, 6)}),
         Dau({group::kDauA + kMultiplicandZero, 0, false, false, A0, Mem(1, 0), NoZ}),
         Goto24(0, 0x100), Nop()});
    auto view_setup = [floats](Engines& e) {
        floats(e);
        for (uint32_t k = 0; k < 256; ++k) e.Write32(kData + 0x1400 + 4 * k, 0x08000080u);
        e.ForEach([](DspProcessor& d) {
            d.core().state().reg[R(1)] = kData + 4;
            d.core().state().reg[R(2)] = kData + 0x1400;
            d.core().state().reg[R(3)] = 0x16C;  // onto 0x10C in the third run's fifth pass
            d.core().state().reg[R(4)] = kData;
        });
    };
    return {
        {"word views set before a hot straight block that writes their accumulators", view_block,
         view_setup, kNoStopAddress, false, 3000, false, true},
        {"word views set before a storing loop left mid-pass on a late pass", view_loop, view_setup,
         kNoStopAddress, false, 600, true},
        {"conversions in a hot straight block", straight_conversions,
         [registers, ieee_setup](Engines& e) {
             registers(e);
             ieee_setup(e);
         },
         kNoStopAddress, false, 3000, false, true},
        {"compiled one-word loops of conversions and an add, in place", conversions, ieee_setup,
         kNoStopAddress, false, 3000},
        {"a compiled loop of plain words storing into its own code", plain_loop, registers,
         kNoStopAddress, false, 3000, true},
        {"a hot straight block of DAU and CAU words ending in a transfer and its slot", straight,
         straight_setup, kNoStopAddress, false, 3000, false, true},
        {"a hot straight block stopped at its entry", straight, straight_setup, 0, false, 3000,
         false, true},
        // Never whole, so never compiled: the stop cuts every run of it.
        {"a hot straight block stopped inside it", straight, straight_setup, 4 * 14, false, 3000,
         false, false, false},
        {"a hot straight block storing into its own later words", self_storing, registers,
         kNoStopAddress, false, 3000, false, true},
        {"a hot straight block of plain words with an undecodable one", plain, straight_setup,
         kNoStopAddress, false, 3000, true, true},
        {"PIR written after a hot straight block", pir, registers, kNoStopAddress, true, 3000,
         false, true},
        {"a compiled DAU store across a page boundary into a hot block", across, across_setup,
         kNoStopAddress, false, 3000},
        {"compiled DAU words of every inline form", daus, dau_setup, kNoStopAddress, false, 3000},
        {"a compiled DAU body that stores into its own code on a late pass", dau_climbing,
         dau_climbing_setup, kNoStopAddress, false, 600, true},
        {"compiled DAU words stopped after their loop", daus, dau_setup,
         4 * static_cast<uint32_t>(dau_body.size() + 1), false, 3000},
        {"compiled DAU words reading and storing across the top of memory", dau_top, dau_top_setup,
         kNoStopAddress, false, 600, true},
        {"compiled products at the edges of the word's range",
         {DoCount(2, 200), mac(1, 1, false, false, Mem(2, 7), Mem(1, 7)), CauStep(R(9), true),
          Load24(R(1), kData + 0x800), Load24(R(2), kData + 0xC00), Goto24(0, 0), Nop()},
         edges,
         kNoStopAddress,
         false,
         3000},
        {"a compiled body reading an accumulator whose word view stays valid",
         {DoCount(2, 100), mac(1, 0, false, false, Mem(2, 7), Mem(1, 7)), CauStep(R(9), true),
          Load24(R(1), kData), Load24(R(2), kData + 0x400), Goto24(0, 0), Nop()},
         [floats](Engines& e) {
             floats(e);
             e.ForEach([](DspProcessor& d) {
                 DspState& s = d.core().state();
                 s.acc_word_valid = 0x0F;
                 for (uint32_t k = 0; k < 4; ++k) s.acc_word[k] = 0x12345600u + k;
             });
         },
         kNoStopAddress,
         false,
         3000},
        {"a compiled body of CAU words", cau, registers, kNoStopAddress, false, 30000},
        {"a compiled storing body that writes into its own code on a late pass", climbing,
         climbing_setup, kNoStopAddress, false, 3000, true},
        {"a compiled body of CAU words stopped after it", cau, registers,
         4 * static_cast<uint32_t>(cau_body.size() + 1), false, 30000},
        {"compiled multiply-accumulates in every sign form, saturating and flushing", macs, floats,
         kNoStopAddress, false, 3000},
        {"compiled multiply-accumulates with pointers across the top of memory",
         {DoCount(2, 12), mac(0, 0, false, false, Mem(2, 7), Mem(1, 7)), CauStep(R(9), true),
          Load24(R(1), 0xFFFFE2), Load24(R(2), 0xFFFFE0), Goto24(0, 0), Nop()},
         [floats](Engines& e) {
             floats(e);
             e.ForEach([](DspProcessor& d) {
                 d.core().state().reg[R(1)] = 0xFFFFE2;
                 d.core().state().reg[R(2)] = 0xFFFFE0;
             });
         },
         kNoStopAddress,
         false,
         2000},
    };
}

ENGINE_TEST(CompiledLoopBodiesInSlicesOfEverySmallLength) {
    for (const EdgeCase& edge : CompiledLoopCases()) {
        for (const std::vector<uint64_t>& lengths :
             std::vector<std::vector<uint64_t>>{{1}, {3}, {5, 7, 11}, {64, 1}, {513}, {100000}}) {
            RunEdgeCaseInSlices(edge, lengths, [&](Engines& engines, const std::string& what) {
                // Slices shorter than two passes never run a loop as a host loop.
                if (!JitAvailable() || lengths[0] < 64 || !edge.compiles) return;
                const DspJit* jit = engines.dsp[kEagerJit]->core().jit();
                ASSERT_NE(jit, nullptr) << what;
                EXPECT_GT(jit->stats().compiled, 0u) << what;
                if (edge.straight) {
                    EXPECT_GT(jit->stats().straight, 0u) << what;
                }
            });
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// A host request waiting while a compiled loop runs: the loop looks at it on
// its back edges and the run ends soon, with the state (flags included)
// exactly what the general engine has after as many words; the run then
// goes on alike.
ENGINE_TEST(HostWaitingEndsACompiledLoopWithExactState) {
    if (!JitAvailable()) GTEST_SKIP() << "no generated code on this machine";
    const EdgeCase loop = CompiledLoopCases().front();
    Engines engines;
    engines.Load(loop.code);
    loop.setup(engines);
    engines.Start(0);
    DspCore& general = engines.dsp[0]->core();
    DspCore& jit = engines.dsp[kEagerJit]->core();
    std::atomic<int> waiting{1};
    RunRequest request;
    request.stop_when_idle = false;
    request.max_instructions = 1'000'000;
    request.host_waiting = &waiting;
    ASSERT_EQ(jit.Run(request), StopReason::kHostWaiting);
    ASSERT_NE(jit.jit(), nullptr);
    EXPECT_GT(jit.jit()->stats().compiled, 0u);
    const uint64_t ran = jit.instructions();
    EXPECT_GE(ran, kHostPollInterval);
    EXPECT_LT(ran, 4 * kHostPollInterval);
    request.host_waiting = nullptr;
    request.max_instructions = ran;
    ASSERT_EQ(general.Run(request), StopReason::kLimit);
    Engines::Compare(*engines.dsp[0], *engines.dsp[kEagerJit], "at the host's stop", true);
    if (::testing::Test::HasFatalFailure()) return;
    request.max_instructions = 20'000;
    general.Run(request);
    jit.Run(request);
    Engines::Compare(*engines.dsp[0], *engines.dsp[kEagerJit], "after going on", true);
}

// The host rewrites a word of a loop while it runs: every engine sees the
// new word at its next fetch.
ENGINE_TEST(HostWritesIntoARunningLoop) {
    Engines engines;
    engines.Load({DoCount(3, 1000), AddImmediate24(R(3), R(3), 1), CauStep(R(4), true),
                  CauRegister(isa::kCauXor, R(5), R(4)), Goto24(0, 0), Nop()});
    engines.Start(0);
    RunRequest request;
    request.stop_when_idle = false;
    for (uint32_t k = 0; k < 40; ++k) {
        request.max_instructions = 7 + k * 13;
        engines.RunAndCompare(request, "pass " + std::to_string(k), k % 8 == 0);
        if (::testing::Test::HasFatalFailure()) return;
        engines.Write32(4 + 4 * (k % 3), k % 2 ? AddImmediate24(R(3), R(3), k)
                                               : CauRegister(isa::kCauSubtract, R(6), R(3)));
    }
}

// A block that straddles the 256-byte pages whose write counts spare the
// engines comparing code: a host write to either part is seen.
ENGINE_TEST(HostWritesIntoABlockAcrossPages) {
    Engines engines;
    const uint32_t start = 0xF0;
    std::vector<uint32_t> loop;
    // Long enough to run as a block outside a do loop (short ones run word by word).
    for (int k = 0; k < 20; ++k) loop.push_back(AddImmediate24(R(3 + k % 4), R(3 + k % 4), k + 1));
    loop.push_back(Goto24(0, start));
    loop.push_back(Nop());
    engines.Load(loop, start);
    engines.Start(start);
    RunRequest request;
    request.stop_when_idle = false;
    for (uint32_t k = 0; k < 24; ++k) {
        request.max_instructions = 22 * (1 + k % 3);
        engines.RunAndCompare(request, "pass " + std::to_string(k), false);
        if (::testing::Test::HasFatalFailure()) return;
        const uint32_t at = start + 4 * (k % 12);  // both sides of 0x100 in turn
        engines.Write32(at, CauImmediate(k % 2 ? isa::kCauXor : isa::kCauSubtract, R(3), k));
    }
    EXPECT_GT(engines.dsp[0]->core().instructions(), 600u);
}

// A counted loop of short blocks runs long enough for the blocks engine to
// hand stretches to the fast engine's loop: the stop address after the
// loop, a stop at the address a stretch would start from, and slices
// ending inside stretches all stay exact.
ENGINE_TEST(ShortBlocksInLongRunsStopWhereAsked) {
    Engines engines;
    engines.Load({Load16(R(3), 0, 3000), AddImmediate24(R(4), R(4), 1),
                  CauRegister(isa::kCauXor, R(5), R(4)), DecrementBranch(R(3), 0, 0x4),
                  AddImmediate24(R(6), R(6), 1),
                  /*0x14*/ AddImmediate24(R(7), R(7), 1), Goto24(0, 0x14), Nop()});
    engines.Start(0);
    RunRequest request;
    request.stop_when_idle = false;
    request.stop_address = 0x14;
    engines.RunInSlices(request, {100000, 1, 2000, 70000, 3}, 20000, "stop after the loop");
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(engines.dsp[0]->core().state().reg[R(6)],
              3002u);  // the slot runs after the last, untaken branch too
    engines.Start(0);
    request.stop_address = kNoStopAddress;
    engines.RunInSlices(request, {90001, 1025, 7}, 300000, "no stop address");
}

// ---- random streams ----

uint32_t AnyRegister(std::mt19937& random) {
    return R(1 + static_cast<int>(random() % 22));
}

// A random word, steered towards the forms programs use, towards addresses
// inside the stream and towards do loops with short bodies.
uint32_t RandomWord(std::mt19937& random) {
    const uint32_t word = random();
    switch (random() % 10) {
        case 0:
            return word;
        case 1:
        case 8:  // CAU arithmetic, both widths, flags set back to back
            return (word & 0x83FFFFFF) | isa::GroupBits(isa::group::kCauArithmetic);
        case 2: {
            uint32_t w = (word & 0x03FFFFFF) | isa::GroupBits(isa::group::kCauLoadStore);
            if (random() % 2) {
                const uint32_t increments[] = {
                    isa::load_store::kIncrementNone, isa::load_store::kIncrementDecrement,
                    isa::load_store::kIncrementStep, AnyRegister(random)};
                w = (w & ~(isa::load_store::kRegister.WordMask() |
                           isa::load_store::kPointer.WordMask() |
                           isa::load_store::kIncrement.WordMask())) |
                    isa::load_store::kRegisterForm.Put(1) | isa::load_store::kIndirect.Put(1) |
                    isa::load_store::kRegister.Put(AnyRegister(random)) |
                    isa::load_store::kPointer.Put(AnyRegister(random)) |
                    isa::load_store::kIncrement.Put(increments[random() % 4]);
            }
            return w;
        }
        case 3: {
            uint32_t w = (word & 0x03FFFFFF) | isa::GroupBits(8 + random() % 22);
            if (random() % 2) {
                w = (w & ~0x3F) | (random() % 2 ? 7u : (1 + random() % 14) << 3 | random() % 8);
                w |= (1 + random() % 14) << 17 | (1 + random() % 14) << 10;
            }
            return w;
        }
        case 4:
            return (word & 0x03FFFFFF) | isa::GroupBits(30 + random() % 2);
        case 5: {
            const uint32_t groups[] = {0, 1, 3, 4, 5, 35, 37, 40, 48, 56};
            const uint32_t g = groups[random() % 10];
            uint32_t w = (word & 0x03FFFFFF) | isa::GroupBits(g);
            if (g >= 40) w &= ~isa::kAddressHigh.WordMask() | isa::GroupBits(g);
            return w;
        }
        case 6:
            return 0;
        case 9:  // short do loops
            return random() % 2 ? DoCount(1 + random() % 4, 1 + random() % 50)
                                : DoRegister(1 + random() % 4, AnyRegister(random));
        default:
            return Load24(R(1 + static_cast<int>(random() % 22)), (word & 0xFFFC));
    }
}

ENGINE_TEST(RandomInstructionStreams) {
    std::mt19937 random(20261213);
    const int streams = 40 * kScale;
    // One set of processors for all streams: what earlier streams left in
    // memory and in the engines' tables is part of what is compared.
    Engines engines;
    for (int stream = 0; stream < streams; ++stream) {
        for (uint32_t at = 0; at < 0x4000; at += 4) engines.Write32(at, RandomWord(random));
        for (uint32_t at = 0x4000; at < 0x6000; at += 4) engines.Write32(at, random());
        DspState state;
        for (uint32_t& r : state.reg)
            r = random() % 4 == 0 ? random() & 0xFFFFFF : random() & 0x7FFC;
        for (double& a : state.acc)
            a = std::ldexp(static_cast<double>(random() % 2000) - 1000,
                           static_cast<int>(random() % 40) - 20);
        state.dauc = random() % 2 ? 0x10 : 0;
        engines.SetState(state);
        RunRequest request;
        request.stop_when_idle = random() % 2 == 0;
        request.stop_on_pir_write = random() % 4 == 0;
        request.stop_on_illegal = random() % 4 == 0;
        request.stop_address = random() % 3 == 0 ? random() & 0x3FFC : kNoStopAddress;
        for (int round = 0; round < 6; ++round) {
            request.max_instructions = 1 + random() % (round % 2 ? 20 : 20000);
            engines.RunAndCompare(
                request, "stream " + std::to_string(stream) + " round " + std::to_string(round),
                round == 5);
            if (::testing::Test::HasFatalFailure()) return;
            for (int k = 0; k < 8; ++k) engines.Write32((random() & 0x3FFC), RandomWord(random));
        }
    }
}

}  // namespace
}  // namespace talvor::board::testing
