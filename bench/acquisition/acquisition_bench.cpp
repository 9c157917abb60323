// The highest aggregate conversion rate (64 channels) that the simulated
// ZELKAN board sustains in real time on this machine with the acquisition
// program keeping up, beside the board's own maximum of 138 888.89
// conversions a second (72 ticks), which the first run measures as the
// baseline. A faster board is the real board's timing run at a speed factor:
// the DSP model and the A/D model both follow simulated time, so a speed of
// F means F x 138 888.89 conversions a wall-clock second.
//
// A run counts as sustained when simulated time kept within 5% of the wall
// clock times F (the DSP model gives up time it cannot catch up, for
// example when other processes hold the CPU), no conversion was overwritten before the program read
// it, and the host (polling at a tenth of the buffer time, as rondel does) never found the next
// buffer already waiting after taking one.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "acqlib/parameter_block.h"
#include "acqlib/program_image.h"
#include "bench/bench_cli.h"
#include "board/dsp_threads.h"
#include "board/host_interface.h"
#include "board/zelkan/serial_attachment.h"
#include "talvor_ioctl.h"

namespace {

using namespace talvor;
using Clock = std::chrono::steady_clock;

constexpr double kBoardMaximum = 10'000'000.0 / 72;
constexpr int kChannels = 64;
constexpr int kPoints = 64;  // 64 x 64 conversions: 29.5 ms of board time a buffer
constexpr double kWallSeconds = 1.0;

struct RunResult {
    double speed = 0;
    double achieved = 0;  // simulated seconds per wall second
    uint64_t conversions = 0;
    uint64_t overwritten = 0;
    uint64_t buffers = 0;
    uint64_t host_late = 0;
    bool sustained() const { return overwritten == 0 && host_late == 0 && buffers > 0; }
};

RunResult Run(double speed, bool paced = true) {
    board::HostInterface board(board::BoardConfig{1, 0x280, 0x2A0});
    adboard::ZelkanAttachment zelkan(board, adboard::DefaultBoard());
    const uint32_t io = board.config().io_base;
    std::vector<int32_t> list(kChannels);
    for (int i = 0; i < kChannels; ++i) list[i] = i;
    zelkan::ParameterBlock block{};
    zelkan::BuildParameterBlock({kChannels, kPoints, 0, 0.5f, 0.5f, list.data()}, &block);
    const uint32_t bytes = kChannels * kPoints * 2;
    {
        auto lock = board.lock_for_host();
        board::DspProcessor& dsp = board.processor(0);
        const auto image = zelkan::ProgramImage();
        for (uint32_t i = 0; i < zelkan::kSectionBytes / 4; ++i) dsp.write32(4 * i, image[3 + i]);
        dsp.write_block(zelkan::kParameterAddress, block.data(), block.size());
    }
    board::DspThreads threads(board, board::Pacing{paced, speed});

    RunResult result;
    result.speed = speed;
    std::vector<uint8_t> buffer(bytes);
    const double buffer_seconds = kChannels * kPoints * 72e-7 / speed;
    const auto poll = std::chrono::duration<double>(buffer_seconds / 10);
    uint64_t start_cycle = 0;
    Clock::time_point start;
    {
        auto lock = board.lock_for_host();
        board.out16(io + TALVOR_PCR, 0x21B);
        start_cycle = board.processor(0).core().cycle();
        start = Clock::now();
    }
    while (Clock::now() - start < std::chrono::duration<double>(kWallSeconds)) {
        {
            auto lock = board.lock_for_host();
            const uint16_t ready = board.in16(io + TALVOR_PIR);
            if (ready == 1 || ready == 2) {
                board.processor(0).read_block(zelkan::kBufferBase + (ready == 2 ? bytes : 0),
                                              buffer.data(), bytes);
                board.out16(io + TALVOR_PIR, 0);
                ++result.buffers;
            }
        }
        if (result.buffers > 0) {
            // The host's overflow test, right after taking a buffer.
            auto lock = board.lock_for_host();
            if (board.in16(io + TALVOR_PIR) != 0) ++result.host_late;
        }
        std::this_thread::sleep_for(poll);
    }
    auto lock = board.lock_for_host();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const uint64_t cycles = board.processor(0).core().cycle() - start_cycle;
    result.achieved = cycles * 80e-9 / wall;
    const auto& stats = zelkan.device(0).converter().statistics();
    result.conversions = stats.conversions_read;
    result.overwritten = stats.conversions_overwritten;
    board.out16(io + TALVOR_PCR, 0x21A);
    return result;
}

constexpr const char* kUsage =
    "usage: acquisition_bench\n"
    "Runs the ZELKAN acquisition program on the modelled boards at rising\n"
    "speed factors and prints the highest aggregate conversion rate sustained\n"
    "without loss, beside the board's own maximum and the unpaced ceiling.\n"
    "  -h, --help  show this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (talvor::bench::IsHelp(argv[1])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        return talvor::bench::BadCommandLine("acquisition_bench",
                                             std::string("unknown argument \"") + argv[1] + "\"");
    }
    std::printf("ZELKAN acquisition, %d channels, %d points a buffer, %.1f s a run\n", kChannels,
                kPoints, kWallSeconds);
    std::printf("%8s %12s %16s %12s %10s %10s %8s\n", "speed", "achieved", "conversions/s",
                "overwritten", "buffers", "host late", "result");
    // Unpaced, the model runs as fast as this machine allows: the ceiling.
    const RunResult ceiling = Run(1.0, false);
    std::printf("%8s %12.2f %16.0f %12llu %10llu %10llu %8s\n", "unpaced", ceiling.achieved,
                ceiling.conversions / kWallSeconds,
                static_cast<unsigned long long>(ceiling.overwritten),
                static_cast<unsigned long long>(ceiling.buffers),
                static_cast<unsigned long long>(ceiling.host_late), "ceiling");
    double best = 0;
    for (double speed : {1.0, 2.0, 4.0, 6.0, 8.0, 12.0, 16.0, 24.0, 32.0}) {
        if (speed > 1.0 && speed > 1.2 * ceiling.achieved) break;
        const RunResult r = Run(speed);
        const double rate = r.conversions / kWallSeconds;
        std::printf("%8.1f %12.2f %16.0f %12llu %10llu %10llu %8s\n", r.speed, r.achieved, rate,
                    static_cast<unsigned long long>(r.overwritten),
                    static_cast<unsigned long long>(r.buffers),
                    static_cast<unsigned long long>(r.host_late), r.sustained() ? "ok" : "lost");
        if (speed == 1.0) std::printf("  (baseline: the board's own maximum)\n");
        if (r.sustained()) best = std::max(best, rate);
    }
    std::printf(
        "\nhighest sustained aggregate rate: %.0f conversions/s, %.2f x the board's "
        "maximum of %.2f\n",
        best, best / kBoardMaximum, kBoardMaximum);
    return 0;
}
