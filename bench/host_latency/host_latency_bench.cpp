// How long a host register read, a register write and a small memory
// transfer take while a DSP program runs, against the same with the DSP
// halted, measured in the same run on a talvord
// of its own: once paced (real time) and once unpaced (the DSP thread as
// fast as the machine allows). The target: running within 20% of idle, in
// the median and in the 99th percentile (a host that polls waits for its
// slow reads too).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_cli.h"
#include "board/tests/words.h"
#include "talvor.h"
#include "testsupport/driver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace talvor::board::testing;

constexpr double kTargetRatio = 1.2;

// A busy loop of three words that never looks idle: r1 counts passes into
// *0x100.
constexpr uint32_t kCounter = 0x100;
const std::vector<uint32_t> kBusyLoop = {AddImmediate24(R(1), R(1), 1), Goto24(0, 0),
                                         StoreDirect(R(1), kCounter)};

struct Latency {
    double median_us = 0;
    double mean_us = 0;
    double p90_us = 0;
    double p99_us = 0;
    double max_us = 0;
};

// Running against idle, in the median and in the 99th percentile.
struct Ratios {
    double median = 0;
    double p99 = 0;
};

// Reads spaced by a pause, as a polling host makes them, so that each one
// arrives while the DSP is in the middle of its work (back-to-back reads
// would find it already waiting for the host).
// Also counts the busy loop's passes (a 24-bit counter, sampled often
// enough that it cannot wrap twice between samples).
uint32_t ReadCounter();

Latency TimeReads(
    int reads, uint64_t* passes = nullptr,
    const std::function<void()>& operation = [] { TALVOR_Pcr(); }) {
    std::vector<double> us;
    us.reserve(static_cast<size_t>(reads));
    uint32_t last = passes ? ReadCounter() : 0;
    for (int i = 0; i < reads; ++i) {
        if (passes != nullptr && i % 50 == 0) {
            const uint32_t now = ReadCounter();
            *passes += (now - last) & 0xFFFFFF;
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto start = Clock::now();
        operation();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(us.begin(), us.end());
    Latency out;
    out.median_us = us[us.size() / 2];
    out.p90_us = us[us.size() * 90 / 100];
    out.p99_us = us[us.size() * 99 / 100];
    out.max_us = us.back();
    for (double v : us) out.mean_us += v;
    out.mean_us /= static_cast<double>(us.size());
    return out;
}

uint32_t ReadCounter() {
    uint32_t value = 0;
    TALVOR_Get(kCounter, &value, 4);
    return value;
}

void Print(const char* what, const Latency& l, const Latency* idle) {
    std::printf("  %-24s median %7.1f  mean %7.1f  90%% %7.1f  99%% %7.1f  max %8.1f us\n", what,
                l.median_us, l.mean_us, l.p90_us, l.p99_us, l.max_us);
    if (idle != nullptr) {
        std::printf("  %-24s median %.2f x idle, 99%% %.2f x idle\n", "",
                    l.median_us / idle->median_us, l.p99_us / idle->p99_us);
    }
}

// The operations timed: a register read (answered from the published page
// on the shared-memory path), a register write and a small memory
// transfer (requests that need the board: while the DSP runs, its thread
// makes them from the mailbox).
struct Operation {
    const char* name;
    std::function<void()> run;
};
const Operation kOperations[] = {
    {"register read", [] { TALVOR_Pcr(); }},
    {"register write (PIR)", [] { TALVOR_SetPir(0); }},
    {"4-byte Get",
     [] {
         uint32_t word = 0;
         TALVOR_Get(kCounter + 4, &word, 4);
     }},
};
constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// One service: each operation with the DSP halted, then while the busy loop
// runs. Returns the running/idle ratios of each.
std::vector<Ratios> Measure(const char* name, const std::vector<std::string>& args, int reads) {
    talvor::testing::DriverProcess driver(args, false);
    setenv("TALVOR_DEVICE_DIR", driver.device_dir().c_str(), 1);
    if (!TALVOR_Init()) {
        std::fprintf(stderr, "host_latency_bench: board did not initialise\n");
        std::exit(1);
    }
    TALVOR_Halt();
    TALVOR_Put(kBusyLoop.data(), 0, static_cast<int>(kBusyLoop.size() * 4));
    std::printf("%s:\n", name);
    Latency idle[kOperationCount];
    for (size_t k = 0; k < kOperationCount; ++k) {
        std::printf(" %s\n", kOperations[k].name);
        idle[k] = TimeReads(reads, nullptr, kOperations[k].run);
        Print("DSP halted (baseline)", idle[k], nullptr);
    }
    TALVOR_Go();
    std::vector<Ratios> ratios;
    for (size_t k = 0; k < kOperationCount; ++k) {
        const auto start = Clock::now();
        uint64_t passes = 0;
        const Latency busy = TimeReads(reads, &passes, kOperations[k].run);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf(" %s\n", kOperations[k].name);
        Print("DSP halted (baseline)", idle[k], nullptr);
        Print("DSP running a busy loop", busy, &idle[k]);
        std::printf("  %-24s %.1f million instructions a second meanwhile\n", "",
                    3.0 * static_cast<double>(passes) / seconds / 1e6);
        ratios.push_back({busy.median_us / idle[k].median_us, busy.p99_us / idle[k].p99_us});
    }
    TALVOR_Halt();
    TALVOR_Close();
    return ratios;
}

constexpr const char* kUsage =
    "usage: host_latency_bench [READS]\n"
    "Register reads, register writes and 4-byte Gets to a talvord of its own while\n"
    "its DSP runs a busy loop, paced and unpaced, each beside the same with the DSP\n"
    "halted in the same run: median, mean, 90th and 99th percentile and maximum.\n"
    "The verdicts compare the running median and 99th percentile with the idle\n"
    "ones against the target of 20%.\n"
    "  READS       operations timed in each case, 200 us apart (default 3000, 1 to\n"
    "              1000000)\n"
    "  -h, --help  show this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    long reads = 3000;
    for (int i = 1; i < argc; ++i) {
        if (talvor::bench::IsHelp(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i > 1 || !talvor::bench::ParseCount(argv[i], 1'000'000, &reads)) {
            return talvor::bench::BadCommandLine(
                "host_latency_bench",
                std::string("READS must be a whole number from 1 to 1000000, not \"") + argv[i] +
                    "\"");
        }
    }
    std::printf("host requests while the DSP works, %ld each, 200 us apart\n\n", reads);
    const auto paced = Measure("paced (real time)", {}, static_cast<int>(reads));
    const auto unpaced = Measure("unpaced", {"--unpaced"}, static_cast<int>(reads));
    std::printf("\n");
    for (size_t k = 0; k < kOperationCount; ++k) {
        const double worst =
            std::max({paced[k].median, paced[k].p99, unpaced[k].median, unpaced[k].p99});
        std::printf(
            "verdict: %s while the DSP runs takes %.2f x (paced) and %.2f x (unpaced) the "
            "idle one in the median, %.2f x and %.2f x in the 99th percentile; target at "
            "most %.2f x in both: %s\n",
            kOperations[k].name, paced[k].median, unpaced[k].median, paced[k].p99, unpaced[k].p99,
            kTargetRatio, worst <= kTargetRatio ? "met" : "not met");
    }
    return 0;
}
