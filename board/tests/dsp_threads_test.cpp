// The DSPs running in their own threads against host requests: the run
// bit, PIR, code rewritten under a running loop, PELMOR's independent
// processors, and no CPU spent while halted or spinning.
#include "board/dsp_threads.h"

#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>

#include "board/tests/board_host.h"
#include "board/tests/words.h"

namespace talvor::board::testing {
namespace {

using namespace std::chrono_literals;

constexpr Pacing kUnpaced{false, 1.0};

// *0x200 += 1 once per start, then a loop on the spot.
const std::vector<uint32_t> kCountStarts = {LoadDirect(R(2), 0x200), AddImmediate24(R(2), R(2), 1),
                                            StoreDirect(R(2), 0x200), Goto24(0, 12), Nop()};

TEST(DspThreads, RunBitHaltsHoldsAtResetAndRestartsAtZero) {
    BoardHost host;
    DspThreads dsps(host.board, kUnpaced);
    host.put(0, kCountStarts);
    host.pcr(0x21B);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) == 1; }));
    host.pcr(0x21B);  // keeps the run bit set: no restart
    host.pcr(0x31B);  // as PutLong does
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(host.get32(0x200), 1u);

    host.pcr(0x21A);  // Halt
    host.put(0x200, {10});
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(host.get32(0x200), 10u) << "a halted DSP executes nothing";
    // Go: 0, 1, 3, then the operating value.
    for (uint16_t value : {0, 1, 3, 0x21B}) host.pcr(value);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) == 11; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(host.get32(0x200), 11u);
}

// r2 counts from 1 for ever; each pass writes it to PIR and to *0x200.
const std::vector<uint32_t> kCountIntoPir = {Load24(R(2), 0),
                                             AddImmediate24(R(2), R(2), 1),
                                             StoreIo(R(2), isa::kIoPir, 2),
                                             StoreDirect(R(2), 0x200),
                                             Goto24(0, 4),
                                             Nop()};

TEST(DspThreads, PublishedRegistersShowWhatTheChipShowsWithoutTheLock) {
    BoardHost host;
    std::array<uint32_t, 16> slots{};
    uint32_t waiters = 0;
    {
        auto lock = host.board.lock_for_host();
        host.board.publish_to({slots.data(), &waiters});
    }
    auto published = [&](uint32_t offset) {
        return std::atomic_ref<uint32_t>(slots[offset / 2]).load();
    };
    // Each published register as a read by request returns it now.
    auto expect_page_agrees = [&](const char* when) {
        auto lock = host.board.lock_for_host();
        for (uint32_t offset : {TALVOR_EMR, TALVOR_ESR, TALVOR_PCR, TALVOR_PIR, TALVOR_MODE}) {
            EXPECT_EQ(published(offset),
                      kPublishedRegister | host.board.in16(BoardHost::kBase + offset))
                << when << ", offset " << offset;
        }
        // A read with a side effect (DATA moves the address latch) is never published.
        EXPECT_EQ(published(TALVOR_DATA), 0u) << when;
    };
    expect_page_agrees("at reset");

    DspThreads dsps(host.board, kUnpaced);
    host.put(0, kCountIntoPir);
    host.pcr(0x21B);
    // While the program runs, its PIR writes reach the page with no host
    // request made: the loop below takes no lock.
    std::vector<uint32_t> seen;
    ASSERT_TRUE(BoardHost::wait_for([&] {
        const uint32_t pir = published(TALVOR_PIR) & 0xFFFF;
        if (pir != 0 && (seen.empty() || seen.back() != pir)) seen.push_back(pir);
        return seen.size() >= 3;
    })) << "the page's PIR did not follow the program";
    host.pcr(0x21A);  // Halt
    expect_page_agrees("halted");
    // The last PIR the program wrote: the count in memory, or one ahead
    // when the halt fell between its two writes.
    const uint32_t counted = host.get32(0x200) & 0xFFFF;
    const uint32_t pir = published(TALVOR_PIR) & 0xFFFF;
    EXPECT_TRUE(pir == counted || pir == ((counted + 1) & 0xFFFF)) << pir << " against " << counted;

    // Host writes are published before the request ends.
    host.set_pir(0x1234);
    EXPECT_EQ(published(TALVOR_PIR), kPublishedRegister | 0x1234);
    // A processor that is not fitted shows the empty bus, as a read would.
    host.select(3);
    expect_page_agrees("processor 3 selected on a one-processor board");
    EXPECT_EQ(published(TALVOR_PCR), kPublishedRegister | 0xFFFF);
    host.select(0);

    // Stopped: the words say "ask by request", and the board writes no more.
    {
        auto lock = host.board.lock_for_host();
        host.board.publish_to({});
    }
    host.pcr(0x21B);
    std::this_thread::sleep_for(5ms);
    for (uint32_t word : slots) EXPECT_EQ(word, 0u);
}

TEST(DspThreads, PirIsSharedWithTheHost) {
    BoardHost host;
    DspThreads dsps(host.board, kUnpaced);
    // r1 = 7; pir = r1; then wait while PIR is set (pif); then pir = 8 and stop.
    host.put(0, {Load24(R(1), 7), StoreIo(R(1), isa::kIoPir, 2), Branch(39, kPc, 0xFFF8), Nop(),
                 Load24(R(1), 8), StoreIo(R(1), isa::kIoPir, 2), Goto24(0, 24), Nop()});
    host.pcr(1);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.pir() == 7; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host.pir(), 7u) << "the program waits for the host";
    host.set_pir(0);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.pir() == 8; }));
}

TEST(DspThreads, ALongWriteReplacesTheWordARunningLoopExecutes) {
    BoardHost host;
    DspThreads dsps(host.board, kUnpaced);
    // 0: *0x300 = r1 after r1 = 1; 0x0C: goto 0x0C; the replacement jumps to
    // 0x010040, which sets PIR to 5. A torn word (either half alone) would
    // land at 0x01000C or 0x000040, which set PIR to 9.
    const std::vector<uint32_t> report9 = {Load24(R(1), 9), StoreIo(R(1), isa::kIoPir, 2),
                                           Goto24(kPc, 0xFFFFF8), Nop()};
    host.put(0, {Load24(R(1), 1), StoreDirect(R(1), 0x300), Nop(), Goto24(0, 0x0C), Nop()});
    host.put(0x40, report9);
    host.put(0x1000C, report9);
    host.put(0x10040,
             {Load24(R(1), 5), StoreIo(R(1), isa::kIoPir, 2), Goto24(kPc, 0xFFFFF8), Nop()});
    host.pcr(1);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x300) == 1; }));
    std::this_thread::sleep_for(20ms);  // long enough to be found spinning
    host.put_long(0x0C, Goto24(0, 0x10040));
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.pir() != 0; }));
    EXPECT_EQ(host.pir(), 5u);
}

TEST(DspThreads, PelmorProcessorsRunIndependently) {
    BoardHost host(4);
    DspThreads dsps(host.board, Pacing{true, 1.0});
    // Each processor sets PIR to 10 + i, then counts at 0x200 for ever.
    for (int i = 0; i < 4; ++i) {
        host.select(i);
        host.put(0, {Load24(R(1), 10 + static_cast<uint32_t>(i)), StoreIo(R(1), isa::kIoPir, 2),
                     AddImmediate24(R(2), R(2), 1), StoreDirect(R(2), 0x200), Goto24(0, 8), Nop()});
        host.pcr(1);
    }
    for (int i = 0; i < 4; ++i) {
        host.select(i);
        ASSERT_TRUE(BoardHost::wait_for([&] { return host.pir() == 10 + i; })) << "processor " << i;
    }
    host.select(1);
    host.pcr(0);
    const uint32_t held = host.get32(0x200);
    host.select(2);
    const uint32_t before = host.get32(0x200);
    std::this_thread::sleep_for(20ms);
    EXPECT_GT(host.get32(0x200), before) << "processor 2 runs on";
    host.select(1);
    EXPECT_EQ(host.get32(0x200), held) << "processor 1 is halted";
}

TEST(DspThreads, ProcessorsThatNeverSleepStillShareTheBoard) {
    // Unpaced, a thread never waits for the clock: it must still hand the
    // board to the other processors' threads between its slices.
    BoardHost host(4);
    DspThreads dsps(host.board, kUnpaced);
    for (int i = 0; i < 4; ++i) {
        host.select(i);
        host.put(0, {AddImmediate24(R(2), R(2), 1), StoreDirect(R(2), 0x200), Goto24(0, 0), Nop()});
    }
    for (int i = 0; i < 4; ++i) {
        host.select(i);
        host.pcr(1);
    }
    std::this_thread::sleep_for(50ms);
    uint32_t before[4];
    for (int i = 0; i < 4; ++i) {
        host.select(i);
        before[i] = host.get32(0x200);
    }
    std::this_thread::sleep_for(100ms);
    for (int i = 0; i < 4; ++i) {
        host.select(i);
        EXPECT_GT(host.get32(0x200), before[i]) << "processor " << i << " is kept from the board";
    }
}

// r2 = *0x200, then *0x200 = ++r2 for ever: never idle, never a PIR write.
const std::vector<uint32_t> kCountForever = {LoadDirect(R(2), 0x200), AddImmediate24(R(2), R(2), 1),
                                             StoreDirect(R(2), 0x200), Goto24(0, 4), Nop()};

// The programs of all processors count at 0x200; processor i's memory holds
// i + 1 at 0x300, so a read there names the processor it came from.
TEST(DspThreads, RequestsWhileProgramsRunAreMadeByTheirThreadsWholeAndOnTheRightProcessor) {
    for (int processors : {1, 4}) {
        SCOPED_TRACE(processors);
        BoardHost host(processors);
        DspThreads dsps(host.board, kUnpaced);
        for (int i = 0; i < processors; ++i) {
            host.select(i);
            host.put(0, kCountForever);
            host.put(0x300, {static_cast<uint32_t>(i) + 1});
            host.pcr(0x21B);
        }
        for (int i = 0; i < processors; ++i) {
            host.select(i);
            ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) > 0; }))
                << "processor " << i << " started";
        }
        const auto me = std::this_thread::get_id();
        int by_dsp_thread = 0;
        std::vector<uint32_t> first_seen(static_cast<size_t>(processors), 0);
        std::vector<uint32_t> last(static_cast<size_t>(processors), 0);
        constexpr int kRequests = 400;
        for (int k = 0; k < kRequests; ++k) {
            const int i = k % processors;
            uint32_t first = 0, second = 0, marker = 0;
            std::thread::id made_by;
            host.request([&] {
                made_by = std::this_thread::get_id();
                host.board.out8(BoardHost::kSelect, static_cast<uint8_t>(i));
                first = host.read32(0x200);
                marker = host.read32(0x300);
                second = host.read32(0x200);
            });
            if (made_by != me) ++by_dsp_thread;
            ASSERT_EQ(first, second)
                << "no instruction runs inside a request (request " << k << ")";
            ASSERT_EQ(marker, static_cast<uint32_t>(i) + 1) << "processor " << i;
            ASSERT_GE(first, last[static_cast<size_t>(i)]) << "processor " << i;
            if (k < processors) first_seen[static_cast<size_t>(i)] = first;
            last[static_cast<size_t>(i)] = first;
        }
        // Each request served ends a run of at least one poll interval: the
        // program runs on however fast the host asks. (Which of several
        // processors holds the board meanwhile is up to their threads.)
        if (processors == 1) {
            EXPECT_GT(last[0], first_seen[0]) << "the program ran on while the host made "
                                                 "request after request";
        }
        // The board is always held by a running thread: the requests went
        // through the mailbox (a few may be taken back when that thread was
        // descheduled for long on a busy machine).
        EXPECT_GT(by_dsp_thread, kRequests / 2);
        for (int i = 0; i < processors; ++i) {
            host.select(i);
            const uint32_t before = host.get32(0x200);
            EXPECT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) > before; }))
                << "processor " << i << " runs on between requests";
        }
    }
}

// A client beside the published page: it raises the page's count of
// waiting requests, and the board calls its hook to serve them (only a DSP
// thread does: nothing else would serve these requests here).
struct PageClient {
    BoardHost* host = nullptr;
    std::atomic<int> posted{0};
    std::atomic<int> served{0};
    std::atomic<int> torn{0};

    static bool Serve(void* context) {
        auto* self = static_cast<PageClient*>(context);
        if (self->posted.load() == self->served.load()) return false;
        // Held board: nothing runs between these reads, and a request made
        // inside (as the driver's is) runs at once instead of waiting.
        const uint32_t first = self->host->read32(0x200);
        uint32_t second = 0;
        self->host->request([&] { second = self->host->read32(0x200); });
        if (first != second) self->torn.fetch_add(1);
        self->served.fetch_add(1);
        return true;
    }
};

TEST(DspThreads, ARunningThreadServesTheClientBesideThePublishedPage) {
    BoardHost host;
    PageClient client;
    client.host = &host;
    std::array<uint32_t, 16> slots{};
    uint32_t waiters = 0, requests = 0;
    {
        auto lock = host.board.lock_for_host();
        host.board.publish_to({slots.data(), &waiters, &requests, &PageClient::Serve, &client});
    }
    DspThreads dsps(host.board, kUnpaced);
    host.put(0, kCountForever);
    host.pcr(0x21B);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) > 0; }));
    constexpr int kRequests = 50;
    for (int k = 0; k < kRequests; ++k) {
        client.posted.fetch_add(1);
        std::atomic_ref<uint32_t>(requests).fetch_add(1);
        ASSERT_TRUE(BoardHost::wait_for([&] { return client.served.load() == k + 1; }))
            << "request " << k << " was not served";
        std::atomic_ref<uint32_t>(requests).fetch_sub(1);
    }
    EXPECT_EQ(client.torn.load(), 0);
    {
        auto lock = host.board.lock_for_host();
        host.board.publish_to({});
    }
}

TEST(DspThreads, ARequestWaitsForAHostHoldingTheBoardAndIsMadeOnce) {
    BoardHost host;
    DspThreads dsps(host.board, kUnpaced);  // halted: its thread serves nothing
    std::atomic<int> made{0};
    std::thread poster;
    {
        auto lock = host.board.lock_for_host();
        poster = std::thread([&] {
            host.request([&] {
                made.fetch_add(1);
                host.board.out16(BoardHost::kBase + TALVOR_PIR, 0x55);
            });
        });
        // Longer than a request stays in the mailbox before it is taken back.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(made.load(), 0) << "a request ran while another host held the board";
    }
    poster.join();
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(host.pir(), 0x55u);
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(DspThreads, HaltedAndSpinningProcessorsCostNoCpu) {
    BoardHost host;
    // A thousand times real time: a spin executed instruction by instruction
    // would keep a core busy.
    DspThreads dsps(host.board, Pacing{true, 1000.0});
    // Spin while PIR is empty (pie), then mark 0x200 and spin on the spot.
    host.put(0, {Branch(38, kPc, 0xFFF8), Nop(), Load24(R(1), 1), StoreDirect(R(1), 0x200),
                 Goto24(kPc, 0xFFFFF8), Nop()});
    const double halted_start = cpu_seconds();
    std::this_thread::sleep_for(200ms);
    const double halted = cpu_seconds() - halted_start;
    host.pcr(1);
    std::this_thread::sleep_for(50ms);
    const double spin_start = cpu_seconds();
    std::this_thread::sleep_for(300ms);
    const double spinning = cpu_seconds() - spin_start;
    // Running flat out would cost about the whole interval.
    EXPECT_LT(halted, 0.05);
    EXPECT_LT(spinning, 0.1);
    host.set_pir(1);  // the host's write frees the waiting program
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) == 1; }));
}

TEST(DspThreads, PacingHoldsTheModelledRate) {
    // A counting loop never sleeps, so only the pacing holds it back: over a
    // measured interval it may not run ahead of 12.5 million instructions a
    // second times the speed factor (unpaced it would run several times
    // faster), nor fall far behind it. How far behind depends on the
    // machine: Release builds keep half the modelled rate or more on a
    // loaded 2-core machine, a ThreadSanitizer build about 3% at speed 4
    // (all it can simulate there) and 15% at speed 1. The floor, 1/200 of the
    // modelled rate, keeps six times that margin and still fails pacing that
    // stalls or waits in the wrong unit.
    for (const double speed : {1.0, 4.0}) {
        BoardHost host;
        DspThreads dsps(host.board, Pacing{true, speed});
        host.put(0, {AddImmediate24(R(2), R(2), 1), Goto24(0, 0), Nop()});
        auto executed = [&] {
            auto lock = host.board.lock_for_host();
            return host.board.processor(0).core().instructions();
        };
        host.pcr(1);
        std::this_thread::sleep_for(20ms);
        const uint64_t first = executed();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(200ms);
        const uint64_t ran = executed() - first;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Slack: one slice, and the 20 ms of lag a thread may make up.
        const double limit = 12.5e6 * speed * (seconds + 0.025) + 40000;
        EXPECT_LE(static_cast<double>(ran), limit) << "speed " << speed;
        const double floor = 12.5e6 * speed * seconds / 200;
        EXPECT_GE(static_cast<double>(ran), floor) << "speed " << speed;
    }
}

TEST(DspThreads, HostReadsDoNotWakeASpinningProgram) {
    BoardHost host;
    DspThreads dsps(host.board, kUnpaced);
    host.put(0, {Branch(38, kPc, 0xFFF8), Nop()});  // wait while PIR is empty
    host.pcr(1);
    auto executed = [&] {
        auto lock = host.board.lock_for_host();
        return host.board.processor(0).core().instructions();
    };
    // Wait until the spin has been recognised and execution has stopped: the
    // count still over three looks, since on a loaded machine one quiet look
    // may only mean the thread was not scheduled.
    uint64_t before = 0;
    ASSERT_TRUE(BoardHost::wait_for([&] {
        before = executed();
        for (int look = 0; look < 3; ++look) {
            std::this_thread::sleep_for(5ms);
            if (executed() != before) return false;
        }
        return true;
    }));
    for (int i = 0; i < 200; ++i) {
        host.get32(0x1000);
        host.pir();
        std::this_thread::sleep_for(50us);
    }
    std::this_thread::sleep_for(20ms);
    // Each wake-up would cost the thousands of instructions it takes to
    // recognise the spin again.
    EXPECT_LT(executed() - before, 1000u) << "memory and register reads woke the program";
    host.put(0x1000, {1});  // a memory write may wake it; it goes back to sleep
    host.set_pir(1);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.board.processor(0).pir == 1; }));
}

}  // namespace
}  // namespace talvor::board::testing

namespace talvor::board::testing {
namespace {

// The monitor's breakpoint handshake, with a small stand-in for its stub:
// the planted "nop; goto 0xFFF88C; nop" enters it, it saves r1, makes the
// wait word a jump to itself, raises the stop flag and loops; the host puts
// the code back, writes the resume words and releases the stub with a long
// write of "goto 0xFFF9D8" over the wait word.
TEST(DspThreads, TheMonitorBreakpointHandshake) {
    constexpr uint32_t kFlag = 0xFFF800, kSave = 0xFFF804, kWait = 0xFFF9D0, kResume = 0xFFF9D8;
    constexpr uint32_t kBreak = 0x10;
    BoardHost host;
    DspThreads dsps(host.board, Pacing{true, 10.0});
    // The program: r1 = 0x1234; then for ever: r3 += 1; *0x200 = r3.
    host.put(0, {Load24(R(1), 0x1234), Nop(), Nop(), Nop(), AddImmediate24(R(3), R(3), 1),
                 StoreDirect(R(3), 0x200), Goto24(0, kBreak), Nop()});
    // The stub's end, running on into the wait word (the words before it,
    // from the entry 0xFFF88C, are nops).
    const std::vector<uint32_t> stub = {
        Load24(R(21), kSave),    StoreRef(R(1), {R(21)}),  // save r1
        Load24(R(1), kWait),     Load24(R(2), 0xF9D0),    StoreRef(R(2), {R(1)}, 2),
        Load24(R(1), kWait + 2), Load24(R(2), 0xBFE0),    StoreRef(R(2), {R(1)}, 2),
        Load24(R(1), kFlag),     Load24(R(2), 1),         StoreRef(R(2), {R(1)}),
    };
    host.put(kWait - 4 * static_cast<uint32_t>(stub.size()), stub);
    host.put(kFlag, {0});
    // Plant the breakpoint over the three words at kBreak.
    const std::vector<uint32_t> planted = {Nop(), Goto24(0, 0xFFF88C), Nop()};
    std::vector<uint32_t> saved = {host.get32(kBreak), host.get32(kBreak + 4),
                                   host.get32(kBreak + 8)};
    host.put(kBreak, planted);
    host.pcr(1);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(kFlag) != 0; }));
    EXPECT_EQ(host.get32(kSave), 0x1234u);
    EXPECT_EQ(host.get32(kWait), 0xBFE0F9D0u) << "the wait word jumps to itself";
    // Put the code back, write the resume words, release.
    host.put(kBreak, saved);
    const uint32_t r1 = host.get32(kSave);
    host.put(kResume, {0xC0010000u | ((r1 & 0xFF0000) << 5) | (r1 & 0xFFFF),
                       0xA0000000u | ((kBreak & 0xFF0000) << 5) | (kBreak & 0xFFFF)});
    const uint32_t count_at_stop = host.get32(0x200);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(host.get32(0x200), count_at_stop) << "stopped in the stub";
    host.put_long(kWait, 0xBFE0F9D8);
    ASSERT_TRUE(BoardHost::wait_for([&] { return host.get32(0x200) > count_at_stop + 10; }))
        << "the program continues after the release";
}

}  // namespace
}  // namespace talvor::board::testing

namespace talvor::board::testing {
namespace {

// Words arrive in ibuf at the given cycles, each overwriting an unread one;
// counts the words the program never read.
class ScheduledSerial final : public SerialDevice {
  public:
    explicit ScheduledSerial(std::vector<uint64_t> arrivals) : arrivals_(std::move(arrivals)) {}
    void Output(uint32_t, int, uint64_t) override {}
    bool InputFull(uint64_t cycle) override { return Arrived(cycle) > read_; }
    uint32_t TakeInput(uint64_t cycle) override {
        const size_t arrived = Arrived(cycle);
        if (arrived > read_ + 1) lost_ += arrived - read_ - 1;
        if (arrived > read_) ++taken_;
        read_ = arrived;
        ++epoch_;
        return static_cast<uint32_t>(arrived);
    }
    uint64_t NextEvent(uint64_t cycle) override {
        const size_t arrived = Arrived(cycle);
        return arrived < arrivals_.size() ? arrivals_[arrived] : kNoEvent;
    }
    uint64_t Epoch() const override { return epoch_; }
    size_t lost() const { return lost_; }
    size_t taken() const { return taken_; }

  private:
    // Words that have arrived by `cycle`.
    size_t Arrived(uint64_t cycle) const {
        return static_cast<size_t>(std::upper_bound(arrivals_.begin(), arrivals_.end(), cycle) -
                                   arrivals_.begin());
    }
    std::vector<uint64_t> arrivals_;
    size_t read_ = 0;
    size_t lost_ = 0;
    size_t taken_ = 0;
    uint64_t epoch_ = 0;
};

TEST(DspThreads, ASleepingProgramMissesNoWordThatArrivesAsItsSpinIsRecognised) {
    // The gaps between words sweep past the time it takes to recognise the
    // wait, so some word arrives in the very cycles in which the spin is
    // recognised and the run ends; the thread must not sleep past it.
    std::vector<uint64_t> arrivals;
    uint64_t at = 10'000;
    for (uint64_t gap = 1'500; gap < 6'500; ++gap) arrivals.push_back(at += gap);
    // Two shapes of the wait: testing ibe in the looping branch itself, and
    // testing ibf ahead of a goto back, whose transfer is where the spin is
    // recognised, two cycles after the port was last looked at.
    const std::vector<uint32_t> test_in_branch = {
        Branch(32, kPc, 0xFFF8), Nop(), LoadIo(R(1), isa::kIoIbuf, 3), Goto24(0, 0), Nop()};
    const std::vector<uint32_t> test_before_goto = {
        Branch(33, kPc, 8), Nop(), Goto24(0, 0), Nop(), LoadIo(R(1), isa::kIoIbuf, 3),
        Goto24(0, 0),       Nop()};
    for (const auto& [pacing, program] :
         {std::pair{kUnpaced, test_in_branch}, std::pair{kUnpaced, test_before_goto},
          std::pair{Pacing{true, 400.0}, test_before_goto}}) {
        BoardHost host;
        ScheduledSerial device(arrivals);
        {
            auto lock = host.board.lock_for_host();
            host.board.processor(0).core().AttachSerial(&device);
        }
        DspThreads dsps(host.board, pacing);
        host.put(0, program);
        host.pcr(1);
        auto taken = [&] {
            auto lock = host.board.lock_for_host();
            return device.taken() + device.lost();
        };
        // Thousands of waits take seconds under a thread sanitizer on a busy
        // machine; the limit is there only to end a run that has hung.
        ASSERT_TRUE(BoardHost::wait_for([&] { return taken() == arrivals.size(); },
                                        std::chrono::seconds(60)))
            << "paced " << pacing.paced << ", program of " << program.size() << ": " << taken()
            << " of " << arrivals.size() << " words seen";
        host.pcr(0);
        auto lock = host.board.lock_for_host();
        EXPECT_EQ(device.lost(), 0u)
            << "paced " << pacing.paced << ", program of " << program.size();
        host.board.processor(0).core().AttachSerial(nullptr);
    }
}

}  // namespace
}  // namespace talvor::board::testing
