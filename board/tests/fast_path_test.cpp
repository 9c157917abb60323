// The fast path against the general interpreter: every DSP program the kit
// carries and a large set of random instruction streams run on both, and
// registers, flags, accumulators, loop state, counters and all 16 MiB of
// memory must agree word for word after every run.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/dsp_processor.h"
#include "board/tests/source_program.h"
#include "board/tests/words.h"

namespace talvor::board::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kScale = 8;  // the same checks on fewer streams under sanitizers
#else
constexpr int kScale = 1;
#endif

// A converter-like serial device whose words depend on the cycle they are
// taken at and on what the program wrote, so that both paths must hand it
// the same cycles in the same order: a word arrives every 37 cycles.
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

  private:
    uint64_t taken_slot_ = 0;
    uint32_t last_output_ = 0;
    uint64_t epoch_ = 0;
};

// Two processors with the same memory and state, one on each path.
struct Pair {
    std::unique_ptr<DspProcessor> fast = std::make_unique<DspProcessor>();
    std::unique_ptr<DspProcessor> general = std::make_unique<DspProcessor>();
    std::unique_ptr<ClockedDevice> fast_device = std::make_unique<ClockedDevice>();
    std::unique_ptr<ClockedDevice> general_device = std::make_unique<ClockedDevice>();
    Pair() {
        general->core().set_general_path(true);
        fast->core().AttachSerial(fast_device.get());
        general->core().AttachSerial(general_device.get());
    }

    void Write32(uint32_t address, uint32_t word) {
        fast->write32(address, word);
        general->write32(address, word);
    }
    void SetState(const DspState& state) {
        fast->core().state() = state;
        general->core().state() = state;
    }
    // Runs both and checks that they stopped alike and agree in everything.
    // Memory is compared whole only when `with_memory`: it is 16 MiB.
    void RunAndCompare(const RunRequest& request, const std::string& what,
                       bool with_memory = true) {
        const StopReason a = fast->core().Run(request);
        const StopReason b = general->core().Run(request);
        ASSERT_EQ(static_cast<int>(a), static_cast<int>(b)) << what;
        Compare(what, with_memory);
    }
    void Compare(const std::string& what, bool with_memory) {
        const DspCore& f = fast->core();
        const DspCore& g = general->core();
        ASSERT_EQ(f.instructions(), g.instructions()) << what;
        ASSERT_EQ(f.illegal_count(), g.illegal_count()) << what;
        ASSERT_EQ(f.last_illegal_address(), g.last_illegal_address()) << what;
        ASSERT_EQ(f.state().pc, g.state().pc) << what;
        for (uint32_t r = 0; r < 32; ++r)
            ASSERT_EQ(f.state().reg[r], g.state().reg[r]) << what << " reg code " << r;
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(std::memcmp(&f.state().acc[k], &g.state().acc[k], sizeof(double)), 0)
                << what << " a" << k << ": " << f.state().acc[k] << " vs " << g.state().acc[k];
        }
        ASSERT_EQ(std::memcmp(&f.state(), &g.state(), sizeof(DspState)), 0) << what << ": state";
        ASSERT_EQ(fast->pir, general->pir) << what;
        if (!with_memory) return;
        const uint8_t* a = fast->memory();
        const uint8_t* b = general->memory();
        if (std::memcmp(a, b, DspProcessor::kMemorySize) == 0) return;  // the fast check
        const auto [ia, ib] = std::mismatch(a, a + DspProcessor::kMemorySize, b);
        FAIL() << what << ": memory differs at 0x" << std::hex << (ia - a);
    }
};

// Every .dsp source in the tree.
std::vector<std::filesystem::path> DspSources() {
    std::vector<std::filesystem::path> found;
    const std::filesystem::path root = TALVOR_SOURCE_DIR;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && it->path().extension() == ".dsp") found.push_back(it->path());
    }
    return found;
}

TEST(FastPath, EveryDspSourceOfTheKitRunsAlikeOnBothPaths) {
    const std::vector<std::filesystem::path> sources = DspSources();
    ASSERT_FALSE(sources.empty()) << "no .dsp file under " << TALVOR_SOURCE_DIR;
    for (const std::filesystem::path& path : sources) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const SourceProgram program = SourceProgram::Assemble(text.str());
        ASSERT_TRUE(program.ok) << path << ": " << program.console;
        Pair pair;
        program.LoadInto(*pair.fast);
        program.LoadInto(*pair.general);
        // Runs of uneven lengths, stopping at PIR writes and spins, so that
        // resuming mid-loop is compared too.
        RunRequest request;
        request.stop_on_pir_write = true;
        request.stop_on_illegal = true;
        const uint64_t budgets[] = {1, 2, 3, 517, 4096, 100000, 1000000 / kScale};
        for (int round = 0; round < 40; ++round) {
            request.max_instructions = budgets[round % 7];
            pair.RunAndCompare(request, path.string() + " round " + std::to_string(round),
                               round % 8 == 7);
            if (::testing::Test::HasFatalFailure()) return;
        }
        EXPECT_GT(pair.fast->core().instructions(), 100000u) << path;
    }
}

// The code of a random CAU register r1..r22.
uint32_t AnyRegister(std::mt19937& random) {
    return R(1 + static_cast<int>(random() % 22));
}

// A random word, steered towards the forms programs use and towards
// addresses inside the first 64 KiB so that streams keep running code.
uint32_t RandomWord(std::mt19937& random) {
    const uint32_t word = random();
    switch (random() % 8) {
        case 0:  // any word at all
            return word;
        case 1:  // CAU arithmetic, both widths
            return (word & 0x83FFFFFF) | isa::GroupBits(isa::group::kCauArithmetic);
        case 2: {  // loads and stores, half of them a register through a pointer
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
        case 3: {  // DAU forms A to D, half of them with memory operands and no Z
            uint32_t w = (word & 0x03FFFFFF) | isa::GroupBits(8 + random() % 22);
            if (random() % 2) {
                w = (w & ~0x3F) | (random() % 2 ? 7u : (1 + random() % 14) << 3 | random() % 8);
                w |= (1 + random() % 14) << 17 | (1 + random() % 14) << 10;
            }
            return w;
        }
        case 4:  // special functions
            return (word & 0x03FFFFFF) | isa::GroupBits(30 + random() % 2);
        case 5: {  // branches, calls, gotos, loads and do loops near the stream
            const uint32_t groups[] = {0, 1, 3, 4, 5, 35, 37, 40, 48, 56};
            const uint32_t g = groups[random() % 10];
            uint32_t w = (word & 0x03FFFFFF) | isa::GroupBits(g);
            if (g >= 40) w &= ~isa::kAddressHigh.WordMask() | isa::GroupBits(g);
            return w;
        }
        case 6:  // nop
            return 0;
        default:  // register loads with small values (pointers into the stream)
            return Load24(R(1 + static_cast<int>(random() % 22)), (word & 0xFFFC));
    }
}

TEST(FastPath, RandomInstructionStreamsRunAlikeOnBothPaths) {
    std::mt19937 random(20261212);
    const int streams = 120 / kScale;
    // One pair for all streams: what earlier streams left in memory and in
    // the fast path's table is the same on both sides, and stale entries
    // are part of what is tested.
    Pair pair;
    for (int stream = 0; stream < streams; ++stream) {
        // 16 KiB of random code and data at 0, a few floats and pointers.
        for (uint32_t at = 0; at < 0x4000; at += 4) pair.Write32(at, RandomWord(random));
        for (uint32_t at = 0x4000; at < 0x6000; at += 4) pair.Write32(at, random());
        DspState state;
        for (uint32_t& r : state.reg)
            r = random() % 4 == 0 ? random() & 0xFFFFFF : random() & 0x7FFC;
        for (double& a : state.acc)
            a = std::ldexp(static_cast<double>(random() % 2000) - 1000,
                           static_cast<int>(random() % 40) - 20);
        state.dauc = random() % 2 ? 0x10 : 0;
        pair.SetState(state);
        RunRequest request;
        request.stop_when_idle = random() % 2 == 0;
        request.stop_on_pir_write = random() % 4 == 0;
        request.stop_on_illegal = random() % 4 == 0;
        request.stop_address = random() % 3 == 0 ? random() & 0x3FFC : kNoStopAddress;
        for (int round = 0; round < 6; ++round) {
            request.max_instructions = 1 + random() % 20000;
            pair.RunAndCompare(
                request, "stream " + std::to_string(stream) + " round " + std::to_string(round),
                round == 5);
            if (::testing::Test::HasFatalFailure()) return;
            // Host-style writes between runs: into code and data alike.
            for (int k = 0; k < 8; ++k) pair.Write32((random() & 0x3FFC), RandomWord(random));
        }
    }
}

// Code written while it runs: the fast path must see the new word at the
// next fetch of its address, as the general path does.
TEST(FastPath, SeesCodeRewrittenByTheProgramAndByTheHost) {
    Pair pair;
    // r2 = the new word; loop: r3 += 1, then the loop's store rewrites that
    // add into r3 += 5.
    const std::vector<uint32_t> program = {
        Load24(R(2), 5),  // 0x00: the add's new immediate
        Nop(),            // 0x04
        Nop(),            // 0x08
        Goto24(0, 0x40),  // 0x0C
        Nop(),            // 0x10
    };
    for (size_t i = 0; i < program.size(); ++i)
        pair.Write32(static_cast<uint32_t>(4 * i), program[i]);
    pair.Write32(0x40, AddImmediate24(R(3), R(3), 1));
    pair.Write32(0x44, StoreDirect(R(2), 0x40, 2));  // the add's low half
    pair.Write32(0x48, Goto24(0, 0x40));
    pair.Write32(0x4C, Nop());
    RunRequest request;
    request.max_instructions = 20;
    request.stop_when_idle = false;
    pair.RunAndCompare(request, "first run");
    const uint32_t r3 = pair.fast->core().state().reg[R(3)];
    EXPECT_GT(r3, 5u) << "the rewritten add took effect";
    pair.Write32(0x40, AddImmediate24(R(3), R(3), 0x100));  // the host rewrites it again
    pair.RunAndCompare(request, "after the host wrote");
}

}  // namespace
}  // namespace talvor::board::testing

namespace talvor::board::testing {
namespace {

// Raises the host's waiting count from inside a run: at the 100th word the
// program takes from ibuf, as a host request arriving mid-slice would.
class HostArrives final : public SerialDevice {
  public:
    explicit HostArrives(std::atomic<int>& waiting) : waiting_(waiting) {}
    void Output(uint32_t, int, uint64_t) override {}
    bool InputFull(uint64_t) override { return true; }
    uint32_t TakeInput(uint64_t cycle) override {
        if (++taken_ == 100) {
            waiting_.store(1);
            arrived_at_ = cycle;
        }
        return taken_;
    }
    uint64_t Epoch() const override { return taken_; }
    uint64_t arrived_at() const { return arrived_at_; }

  private:
    std::atomic<int>& waiting_;
    uint64_t taken_ = 0;
    uint64_t arrived_at_ = 0;
};

TEST(HostWaiting, EndsARunWithinThePollIntervalOnBothPaths) {
    for (bool general : {false, true}) {
        auto dsp = std::make_unique<DspProcessor>();
        std::atomic<int> waiting{0};
        auto device = std::make_unique<HostArrives>(waiting);
        dsp->core().AttachSerial(device.get());
        dsp->core().set_general_path(general);
        // loop: r1 = ibuf; r2 += 1; goto loop
        const std::vector<uint32_t> program = {LoadIo(R(1), isa::kIoIbuf, 2),
                                               AddImmediate24(R(2), R(2), 1), Goto24(0, 0), Nop()};
        for (size_t i = 0; i < program.size(); ++i)
            dsp->write32(static_cast<uint32_t>(4 * i), program[i]);
        RunRequest request;
        request.max_instructions = 10'000'000;
        request.host_waiting = &waiting;
        EXPECT_EQ(dsp->core().Run(request), StopReason::kHostWaiting) << general;
        ASSERT_GT(device->arrived_at(), 0u);
        EXPECT_LE(dsp->core().instructions() - device->arrived_at(), kHostPollInterval) << general;
        // While the host still waits, a run still makes progress (so that a
        // host asking back to back cannot starve the program), but only one
        // poll interval of it.
        const uint64_t before = dsp->core().instructions();
        EXPECT_EQ(dsp->core().Run(request), StopReason::kHostWaiting);
        EXPECT_EQ(dsp->core().instructions(), before + kHostPollInterval);
        // Once it has been served the program goes on.
        waiting.store(0);
        request.max_instructions = 1000;
        const uint64_t served = dsp->core().instructions();
        EXPECT_EQ(dsp->core().Run(request), StopReason::kLimit);
        EXPECT_EQ(dsp->core().instructions(), served + 1000);
    }
}

}  // namespace
}  // namespace talvor::board::testing
