// A DSP program on the modelled board, driven through talvord with the board
// control interface as every host program does: load, Go, PIR handshake,
// Halt, Go again, and PutLong replacing the word a running loop executes.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "board/tests/source_program.h"
#include "board/tests/words.h"
#include "platform/device_link.h"
#include "platform/win32_device.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"

namespace talvor::board::testing {
namespace {

class DspServiceTest : public talvor::testing::DriverTest {
  protected:
    // No port log: on the shared-memory path register reads are published.
    bool with_port_log() const override { return false; }
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_EQ(TALVOR_Init(), 1);
        ASSERT_EQ(TALVOR_Halt(), 1);
    }
    static void put(uint32_t address, const std::vector<uint32_t>& words) {
        std::vector<uint32_t> copy = words;
        ASSERT_EQ(TALVOR_Put(copy.data(), address, static_cast<int>(4 * copy.size())), 1);
    }
    static uint32_t get32(uint32_t address) {
        uint32_t value = 0;
        TALVOR_Get(address, &value, 4);
        return value;
    }
    // Polls PIR (as the libraries do) until it is non-zero or 5 s pass.
    static int wait_pir() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int pir = 0;
        while ((pir = TALVOR_Pir()) == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return pir;
    }
};

TEST_F(DspServiceTest, GoRunsTheProgramFromZeroAndPirReachesTheHost) {
    // *0x200 += 1, then PIR = *0x200, then loop on the spot: each Go runs it
    // once from the start, as the math routines' frame does.
    put(0, {LoadDirect(R(2), 0x200), AddImmediate24(R(2), R(2), 1), StoreDirect(R(2), 0x200),
            StoreIo(R(2), isa::kIoPir, 2), Goto24(kPc, 0xFFFFF8), Nop()});
    put(0x200, {0});
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(TALVOR_SetPir(0), 1);
        ASSERT_EQ(TALVOR_Go(), 1);
        EXPECT_EQ(wait_pir(), run);
        ASSERT_EQ(TALVOR_Halt(), 1);
        EXPECT_EQ(get32(0x200), static_cast<uint32_t>(run));
    }
    ASSERT_EQ(TALVOR_SetEni(1), 1);  // keeps the run bit: no restart
    EXPECT_EQ(get32(0x200), 2u);
}

TEST_F(DspServiceTest, PirReadsWhileAProgramRunsFollowItAndAgreeOnceHalted) {
    // r2 counts from 1 for ever; each pass writes it to PIR and to *0x200.
    put(0, {Load24(R(2), 0), AddImmediate24(R(2), R(2), 1), StoreIo(R(2), isa::kIoPir, 2),
            StoreDirect(R(2), 0x200), Goto24(0, 4), Nop()});
    ASSERT_EQ(TALVOR_SetPir(0), 1);
    ASSERT_EQ(TALVOR_Go(), 1);
    const bool shared = std::getenv("TALVOR_CHANNEL") == nullptr;
    // On the shared-memory path the read is the published register, and a
    // wait on it ends when the program writes it; on the socket nothing is
    // published and the wait says so.
    int changes = 0;
    int last = TALVOR_Pir();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (changes < 3 && std::chrono::steady_clock::now() < deadline) {
        const auto waited = platform::wait_published_register(
            TALVOR_PIR, static_cast<uint16_t>(last), std::chrono::milliseconds(100));
        EXPECT_EQ(waited == platform::WaitResult::kUnavailable, !shared);
        const int pir = TALVOR_Pir();
        ASSERT_NE(pir, -1);
        if (pir != last) ++changes;
        last = pir;
    }
    EXPECT_EQ(changes, 3) << "PIR did not follow the running program";
    ASSERT_EQ(TALVOR_Halt(), 1);
    // Halted, the read shows the last value the program wrote to PIR: the
    // count in memory, or one ahead when the halt fell between the writes.
    const int counted = static_cast<int16_t>(get32(0x200));
    const int halted_pir = TALVOR_Pir();
    EXPECT_TRUE(halted_pir == counted || halted_pir == static_cast<int16_t>(counted + 1))
        << halted_pir << " against " << counted;
    EXPECT_EQ(platform::wait_published_register(TALVOR_PIR, static_cast<uint16_t>(TALVOR_Pir()),
                                                std::chrono::milliseconds(1)),
              shared ? platform::WaitResult::kTimedOut : platform::WaitResult::kUnavailable);
    // Host writes show at once, on both paths.
    ASSERT_EQ(TALVOR_SetPir(0x55), 1);
    EXPECT_EQ(TALVOR_Pir(), 0x55);
    // A service gone fails the read, published or not, rather than showing
    // the last value for ever.
    driver_.reset();
    EXPECT_EQ(TALVOR_Pir(), -1);
    EXPECT_EQ(win32::GetLastError(), 31u);
}

TEST_F(DspServiceTest, PutLongReplacesTheWordARunningLoopWaitsOn) {
    // The monitor's release: the program loops on "goto 0x40" at 0x40 until
    // the host writes "goto 0x1000" over it; 0x1000 sets PIR.
    put(0, {Goto24(0, 0x40), Nop()});
    put(0x40, {Goto24(0, 0x40), Nop()});
    put(0x1000, {Load24(R(1), 0x77), StoreIo(R(1), isa::kIoPir, 2), Goto24(kPc, 0xFFFFF8), Nop()});
    ASSERT_EQ(TALVOR_SetPir(0), 1);
    ASSERT_EQ(TALVOR_Go(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(TALVOR_Pir(), 0);
    ASSERT_EQ(TALVOR_PutLong(Goto24(0, 0x1000), 0x40), 1);
    EXPECT_EQ(wait_pir(), 0x77);
    EXPECT_EQ(TALVOR_Halt(), 1);
}

TEST_F(DspServiceTest, AQuillonProgramRunsThroughTheService) {
    // The math routines' frame in miniature: the routine's address comes
    // from a parameter word, it is called with r14 as the link, and the
    // return point sets PIR and waits for the host to halt the DSP.
    const SourceProgram program = SourceProgram::Assemble(R"(
long entry = 0;
long operand = 5;
long result = 0;
main {
    r1 = entry;
    r2 = *r1;
    call r2;
    r3 = 1;
    pir = r3;
    while (r3 == 1) {
    }
}
square {
    r4 = operand;
    r5 = *r4;
    r6 = 0;
    do r5 + 1 {
        r6 = r6 + r5;
    }
    r7 = result;
    *r7 = r6;
    return;
}
)");
    ASSERT_TRUE(program.ok) << program.console;
    ASSERT_EQ(program.at("main"), 0xCu) << "the data comes first: main must be at 0xC for Go";
    ASSERT_EQ(TALVOR_KvHexLoad(program.image.data()), 1);
    put(program.at("entry"), {program.at("square")});
    ASSERT_EQ(TALVOR_SetPir(0), 1);
    ASSERT_EQ(TALVOR_Go(), 1);
    EXPECT_EQ(wait_pir(), 1);
    ASSERT_EQ(TALVOR_Halt(), 1);
    EXPECT_EQ(get32(program.at("result")), 5u * 6u) << "do r5 runs r5 + 1 times";
}

}  // namespace
}  // namespace talvor::board::testing
