// Two views of the math library's cost.
//
// 1. On a modelled processor in this process: instructions from the start of
//    the frame to its PIR write, per element, for vector add, inner product
//    and a sine table, beside the least the instruction set allows (one DAU
//    word per element operation, and one per format conversion the data
//    rule requires). The figure per element is the difference between two
//    sizes, so the fixed cost of a call is left out; it is printed apart.
// 2. Through talvord (unpaced): host time per call of add, inner and
//    sin_array beside bare TALVOR_Put/TALVOR_Get round trips of the same
//    bytes, which is what a call cannot do without.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/dsp_core.h"
#include "board/dsp_processor.h"
#include "calvix.h"
#include "mathlib/math_image.h"
#include "talvor.h"
#include "testsupport/driver_process.h"

namespace {

using namespace talvor;
using Clock = std::chrono::steady_clock;
// Every operand and result address below is kBase plus a multiple of 4 bytes, so the vectors of a
// call lie back to back in the work area: at size n the first input starts at kBase, the second at
// kBase + 4n and the output at kBase + 8n.
constexpr uint32_t kBase = calvix::kWorkAreaBase;

// Instructions one call takes on a fresh processor loaded with the image.
uint64_t Instructions(const std::vector<uint32_t>& block, const std::vector<float>& operands) {
    // Each call gets a new processor, so no count carries state left over from an earlier run.
    auto dsp = std::make_unique<board::DspProcessor>();
    const auto image = calvix::MathImage();
    // The image is read as records from index 1 onward: an address word, a byte count, then bytes
    // / 4 data words stored from that address. A record whose address is all ones ends the list,
    // and so does running out of words; index 0 is passed over.
    for (size_t i = 1; i + 1 < image.size();) {
        const uint32_t address = image[i], bytes = image[i + 1];
        if (address == 0xFFFFFFFF) break;
        for (uint32_t k = 0; k < bytes / 4; ++k) dsp->write32(address + 4 * k, image[i + 2 + k]);
        i += 2 + bytes / 4;
    }
    // The parameter block is stored word by word from kParameterBlock, in the order the caller
    // built it.
    for (size_t i = 0; i < block.size(); ++i)
        dsp->write32(calvix::kParameterBlock + 4 * static_cast<uint32_t>(i), block[i]);
    // Floats are stored as their raw bit patterns, one word each, from kBase upward.
    for (size_t i = 0; i < operands.size(); ++i)
        dsp->write32(kBase + 4 * static_cast<uint32_t>(i), std::bit_cast<uint32_t>(operands[i]));
    board::DspCore& core = dsp->core();
    // The core is reset only after memory is loaded, so the count starts at the start of the frame
    // and ends at its PIR write.
    core.Reset();
    board::RunRequest request;
    // The cap of one billion instructions stops a routine that never writes PIR. Any stop other
    // than a PIR write ends the whole program with status 1.
    request.max_instructions = 1'000'000'000;
    request.stop_on_pir_write = true;
    if (core.Run(request) != board::StopReason::kPirWrite) {
        std::fprintf(stderr, "calvix_bench: the routine did not finish\n");
        std::exit(1);
    }
    return core.instructions();
}

// block builds the parameter block for a size n. input_vectors is how many n-float vectors are
// filled before the run. A minimum of 0 means no floor is printed, and the table shows "-" in its
// place.
struct Routine {
    const char* name;
    std::function<std::vector<uint32_t>(uint32_t n)> block;
    int input_vectors;
    double minimum;  // DAU words per element: the operation and the conversions
    const char* minimum_note;
};

void SimulatedCounts() {
    const Routine routines[] = {
        {"vector add",
         [](uint32_t n) {
             // The words are: the operation, n, the two inputs, and the output.
             return std::vector<uint32_t>{calvix::kAdd, n, kBase, kBase + 4 * n, kBase + 8 * n};
         },
         2, 4, "1 add + 3 conversions"},
        {"inner product",
         [](uint32_t n) {
             return std::vector<uint32_t>{calvix::kInner, n, kBase, kBase + 4 * n, kBase + 8 * n};
         },
         2, 3, "1 multiply-accumulate + 2 conversions"},
        {"sine table",
         [](uint32_t n) {
             // The sine table reads no vectors; its start value 0.0 and its step 0.001 travel in
             // the block as float bits, and the table is written from kBase.
             return std::vector<uint32_t>{calvix::kVarray,
                                          calvix::kSine,
                                          n,
                                          kBase,
                                          std::bit_cast<uint32_t>(0.0f),
                                          std::bit_cast<uint32_t>(0.001f)};
         },
         0, 0, "no fixed minimum; see the method"},
    };
    std::printf("Simulated DSP instructions (modelled processor, one word per 80 ns)\n");
    std::printf("%-15s %12s %12s %14s %10s  %s\n", "routine", "n=1024", "n=2048", "per element",
                "minimum", "");
    for (const Routine& r : routines) {
        uint64_t counts[2];
        const uint32_t sizes[2] = {1024, 2048};
        for (int s = 0; s < 2; ++s) {
            // For the sine table input_vectors is 0, so the operand vector is empty and nothing is
            // stored before the run.
            std::vector<float> operands(static_cast<size_t>(r.input_vectors) * sizes[s]);
            // The values run from 0.5 to 0.596 and repeat every 97 elements.
            for (size_t i = 0; i < operands.size(); ++i) operands[i] = 0.5f + 0.001f * (i % 97);
            counts[s] = Instructions(r.block(sizes[s]), operands);
        }
        // Differencing cancels the fixed cost of a call. If n = 1024 took 10000 instructions and n
        // = 2048 took 18192, the figure is 8192 / 1024 = 8 per element.
        const double per_element =
            static_cast<double>(counts[1] - counts[0]) / (sizes[1] - sizes[0]);
        if (r.minimum > 0) {
            std::printf("%-15s %12llu %12llu %14.2f %10.0f  (%s)\n", r.name,
                        static_cast<unsigned long long>(counts[0]),
                        static_cast<unsigned long long>(counts[1]), per_element, r.minimum,
                        r.minimum_note);
        } else {
            std::printf("%-15s %12llu %12llu %14.2f %10s  (%s)\n", r.name,
                        static_cast<unsigned long long>(counts[0]),
                        static_cast<unsigned long long>(counts[1]), per_element, "-",
                        r.minimum_note);
        }
    }
}

// The transforms per radix-2 butterfly (n/2 log2 n of them), the whole call
// counted: conversions in and out, the twiddle table, every stage. The
// floor is the six-word butterfly alone (one addition per DAU word); the
// verdict takes the worst of the transforms at 1024 points.
void ButterflyFigures() {
    // A transform meets its target at 7.5 instructions per butterfly. The floor of 6 is only
    // printed for reference.
    constexpr double kTarget = 7.5, kFloor = 6.0;
    std::printf("\nInstructions per butterfly (whole call; the butterfly alone takes %.0f)\n",
                kFloor);
    std::printf("%-28s %8s %12s %12s\n", "transform", "n", "instructions", "per butterfly");
    // worst_1024 starts at 0, so the first row at n = 1024 always sets it and its name.
    double worst_1024 = 0;
    const char* worst_name = "";
    for (uint32_t n : {256u, 1024u, 2048u}) {
        // countr_zero gives log2 n for these powers of two. For n = 1024 that is 512 × 10 = 5120
        // butterflies.
        const double butterflies = n / 2.0 * std::countr_zero(n);
        // The complex input holds two floats per point, so 2n floats; the real input holds n.
        std::vector<float> complex(2 * n), real(n);
        for (size_t i = 0; i < complex.size(); ++i) complex[i] = 0.25f + 0.001f * (i % 89);
        for (size_t i = 0; i < real.size(); ++i) real[i] = 0.5f - 0.002f * (i % 61);
        // The inverse direction is passed as -1 in a 32-bit word, that is all ones. Forward is
        // passed as 1.
        const uint32_t inverse = static_cast<uint32_t>(-1);
        const struct {
            const char* name;
            std::vector<uint32_t> block;
            // operands refers to complex or real, which live for the whole iteration over n, so
            // each row's reference stays valid while the rows are run.
            const std::vector<float>& operands;
        } rows[] = {
            {"fourier, forward", {calvix::kFourier, kBase, n, 1}, complex},
            {"fourier, inverse", {calvix::kFourier, kBase, n, inverse}, complex},
            {"rfourier, forward", {calvix::kRealFourier, kBase, n, 1}, real},
            {"rfourier, inverse", {calvix::kRealFourier, kBase, n, inverse}, real},
            {"spectrum", {calvix::kSpectrum, kBase, n, 1, 0}, real},
        };
        for (const auto& r : rows) {
            const uint64_t count = Instructions(r.block, r.operands);
            const double per = count / butterflies;
            if (n == 1024 && per > worst_1024) {
                worst_1024 = per;
                worst_name = r.name;
            }
            std::printf("%-28s %8u %12llu %12.2f\n", r.name, n,
                        static_cast<unsigned long long>(count), per);
        }
    }
    std::printf(
        "verdict: at n = 1024 the slowest transform (%s) takes %.2f a butterfly, "
        "target %.1f: %s\n",
        worst_name, worst_1024, kTarget, worst_1024 <= kTarget ? "met" : "NOT met");
}

// Transforms, matrix product and filter: instructions per unit of work.
void SimulatedLargeWork() {
    std::printf("\nSimulated DSP instructions for larger work (whole call)\n");
    std::printf("%-28s %12s %10s %14s\n", "work", "instructions", "units", "per unit");
    const auto row = [](const char* name, uint64_t count, double units, const char* unit) {
        std::printf("%-28s %12llu %10.0f %14.2f  per %s\n", name,
                    static_cast<unsigned long long>(count), units, count / units, unit);
    };
    {
        const uint32_t n = 1024;
        std::vector<float> x(2 * n);
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.25f + 0.001f * (i % 89);
        const uint64_t count = Instructions({calvix::kFourier, kBase, n, 1}, x);
        // The unit count fixes log2 n at 10, so it holds only for n = 1024: 512 × 10 = 5120
        // butterflies.
        row("complex transform 1024", count, n / 2 * 10.0, "radix-2 butterfly");
    }
    {
        const uint32_t n = 64, m = 64;
        // The operands fill both 64 × 64 inputs with 0.5, 2n² floats in all. The result address
        // kBase + 8n² lies past them and is not preloaded.
        std::vector<float> ab(2 * n * n, 0.5f);
        const uint64_t count = Instructions(
            {calvix::kMmult, kBase, kBase + 4 * n * n, kBase + 8 * n * n, n, m, n * n, n * m}, ab);
        // The product counts 64 × 64 × 64 = 262144 multiply-accumulates.
        row("matrix product 64 x 64", count, double(n) * n * m, "multiply-accumulate");
    }
    {
        const uint32_t taps = 64, outputs = 10000;
        // The operands are taps + outputs input floats followed by taps coefficients. The
        // coefficients start at d, and the output goes to d + 4 × taps, past the stored operands.
        std::vector<float> operands(taps + outputs + taps, 0.5f);
        const uint32_t d = kBase + 4 * (taps + outputs);
        const uint64_t count =
            Instructions({calvix::kFir, kBase, outputs, d, taps, d + 4 * taps}, operands);
        // 64 taps × 10000 outputs = 640000 multiply-accumulates.
        row("FIR 10000 points, 64 taps", count, double(taps) * outputs, "multiply-accumulate");
    }
}

// numpy's time for the same work on this host, in microseconds, or a
// negative value when numpy is not there.
double NumpyMicros(const char* setup, const char* statement) {
    // timeit's autorange picks a loop count itself, and t / n × 1e6 gives microseconds per run.
    // The statement sits in single quotes inside a shell double-quoted program, so statements must
    // not contain single quotes and must escape double quotes. Python's error output is discarded.
    const std::string command =
        std::string("/usr/bin/python3 -c \"import timeit, numpy as np\n") + setup +
        "\nn, t = timeit.Timer('" + statement +
        "', globals=globals()).autorange()\nprint(t / n * 1e6)\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    double us = -1;
    // If python3 is missing, numpy fails to import, or the output holds no number, fscanf fails
    // and the result is -1.
    if (std::fscanf(pipe, "%lf", &us) != 1) us = -1;
    pclose(pipe);
    return us;
}

// Best time of a few rounds of calls, in microseconds per call.
double MicrosPerCall(int calls, const std::function<void()>& call) {
    // The fastest of three rounds is kept, to cut interference from other work. For example,
    // rounds of 120, 110 and 130 us over 10 calls give 11 us.
    double best = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < calls; ++i) call();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        best = std::min(best, us / calls);
    }
    return best;
}

void HostTimes(int calls) {
    // TALVOR_DEVICE_DIR is set to this driver's device directory before init_calvix is called. If
    // initialisation fails, the program exits.
    talvor::testing::DriverProcess driver({"--unpaced", "--no-zelkan"}, false);
    setenv("TALVOR_DEVICE_DIR", driver.device_dir().c_str(), 1);
    if (!init_calvix()) {
        std::fprintf(stderr, "calvix_bench: the board did not initialise\n");
        std::exit(1);
    }
    const int n = 2048;
    std::vector<float> x(n, 1.25f), y(n, 0.5f), z(n);
    float r = 0;
    std::printf("\nHost time per call through talvord (unpaced), n = %d, best of 3 x %d calls\n", n,
                calls);
    std::printf("%-15s %14s %24s %8s\n", "routine", "call (us)", "bare round trip (us)", "ratio");
    // The bare figure is put_vectors puts of n floats to kBase and one get of get_floats floats.
    // For add that is 2 puts and n floats back, for inner 2 puts and 1 float, and for sin_array no
    // puts and n floats. The ratio column is routine time over bare time.
    const auto report = [&](const char* name, const std::function<void()>& call, int put_vectors,
                            int get_floats) {
        const double routine = MicrosPerCall(calls, call);
        const double bare = MicrosPerCall(calls, [&] {
            // Every put goes to the same address, so only the number of bytes sent matters.
            for (int v = 0; v < put_vectors; ++v) TALVOR_Put(x.data(), kBase, 4 * n);
            TALVOR_Get(kBase, z.data(), 4 * get_floats);
        });
        std::printf("%-15s %14.1f %24.1f %8.2f\n", name, routine, bare, routine / bare);
    };
    report(
        "add", [&] { add(x.data(), y.data(), n, z.data()); }, 2, n);
    report(
        "inner", [&] { inner(x.data(), y.data(), n, &r); }, 2, 1);
    report(
        "sin_array", [&] { sin_array(0.0f, 0.001f, z.data(), n); }, 0, n);

    std::printf("\nHost time per call beside numpy on this host (same work)\n");
    std::printf("%-28s %14s %14s\n", "work", "calvix (us)", "numpy (us)");
    const auto beside = [&](const char* name, const std::function<void()>& call, const char* setup,
                            const char* statement) {
        // The slower work gets a fifth as many calls, but at least one: 50 calls give 10, and 3
        // calls give 1.
        std::printf("%-28s %14.1f %14.1f\n", name, MicrosPerCall(std::max(1, calls / 5), call),
                    NumpyMicros(setup, statement));
    };
    // 2048 floats hold the 1024 complex points, two floats each.
    std::vector<float> c1024(2048, 0.5f), out1024(2048);
    beside(
        "complex transform 1024", [&] { fourier(c1024.data(), 1024, out1024.data(), 1); },
        "x = np.ones(1024, np.complex64)", "np.fft.fft(x)");
    std::vector<float> a64(64 * 64, 0.5f), c64(64 * 64);
    beside(
        "matrix product 64 x 64", [&] { mmult(a64.data(), a64.data(), 64, 64, c64.data()); },
        "a = np.ones((64, 64), np.float32)", "a @ a");
    std::vector<float> signal(10000 + 64, 0.5f), taps(64, 0.25f), filtered(10000);
    beside(
        "FIR 10000 points, 64 taps",
        [&] { fir(signal.data(), signal.data() + 64, 10000, taps.data(), 64, filtered.data()); },
        "x = np.ones(10064, np.float32); h = np.ones(64, np.float32)",
        "np.convolve(x, h, mode=\\\"valid\\\")");
    // The session is closed before the function returns, while the driver object is still in
    // scope.
    TALVOR_Close();
}

// Microseconds of each of `calls` calls, one by one, sorted.
std::vector<double> SortedMicros(int calls, const std::function<void()>& call) {
    // Each call is timed on its own, unlike MicrosPerCall, so the spread of single calls can be
    // read from the sorted times.
    std::vector<double> us(static_cast<size_t>(calls));
    for (double& u : us) {
        const auto start = Clock::now();
        call();
        u = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    std::sort(us.begin(), us.end());
    return us;
}

double Quantile(const std::vector<double>& sorted, double q) {
    // The index is q × (size − 1) truncated. With 200 times, q = 0.5 picks index 99. With 1000
    // times, q = 0.99 picks index 989.
    return sorted[static_cast<size_t>(q * static_cast<double>(sorted.size() - 1))];
}

// Small and large calls against the idle register read and numpy, and the
// spread of 1000 small calls, with verdicts against the targets: a call at
// n = 16 within 25 idle register reads (median), its 99th percentile within
// 4 x its median, a 1024-point transform within 40 x numpy's.
void CallLatency() {
    talvor::testing::DriverProcess driver({"--unpaced", "--no-zelkan"}, false);
    setenv("TALVOR_DEVICE_DIR", driver.device_dir().c_str(), 1);
    if (!init_calvix()) {
        std::fprintf(stderr, "calvix_bench: the board did not initialise\n");
        std::exit(1);
    }
    // The DSP is halted first, so the register reads and writes used as units time an idle board.
    TALVOR_Halt();
    constexpr int kTaps = 8;
    const std::vector<double> reads = SortedMicros(2000, [] { TALVOR_Pcr(); });
    const double read_us = Quantile(reads, 0.5);
    // A register write is always a request: the round trip a call is made of.
    const std::vector<double> writes = SortedMicros(2000, [] { TALVOR_SetPir(0); });
    const double write_us = Quantile(writes, 0.5);
    std::printf(
        "\nCalls through talvord (unpaced) beside the idle register read (median "
        "%.2f us, DSP halted; on the shared-memory path a look at the published page), "
        "the idle register write (median %.2f us, a request round trip) and numpy; "
        "median of 200 calls each\n",
        read_us, write_us);
    std::printf("%-10s %6s %12s %12s %12s %12s %12s\n", "routine", "n", "calvix (us)", "reads",
                "writes", "numpy (us)", "x numpy");
    double worst_small = 0, fourier_ratio = -1;
    for (int n : {16, 1024}) {
        // x and y get 2n + kTaps floats. That covers fourier's 2n floats of n complex points and
        // fir's n + kTaps inputs. z takes up to 2n results.
        std::vector<float> x(2 * n + kTaps, 0.5f), y(2 * n + kTaps, 0.25f), z(2 * n);
        std::vector<float> taps(kTaps, 0.125f);
        float r = 0;
        const std::string vec = "x = np.ones(" + std::to_string(n) + ", np.float32); y = x.copy()";
        const std::string cvec = "x = np.ones(" + std::to_string(n) + ", np.complex64)";
        // The numpy filter input matches fir's: n + 8 floats against 8 taps, giving n outputs in
        // valid mode.
        const std::string fvec = "x = np.ones(" + std::to_string(n + kTaps) +
                                 ", np.float32); h = np.ones(" + std::to_string(kTaps) +
                                 ", np.float32)";
        struct Row {
            const char* name;
            std::function<void()> call;
            std::string setup;
            const char* statement;
        };
        const Row rows[] = {
            {"add", [&] { add(x.data(), y.data(), n, z.data()); }, vec, "x + y"},
            {"inner", [&] { inner(x.data(), y.data(), n, &r); }, vec, "np.dot(x, y)"},
            {"fourier", [&] { fourier(x.data(), n, z.data(), 1); }, cvec, "np.fft.fft(x)"},
            {"fir", [&] { fir(x.data(), x.data() + kTaps, n, taps.data(), kTaps, z.data()); }, fvec,
             "np.convolve(x, h, mode=\\\"valid\\\")"},
        };
        for (const Row& row : rows) {
            const double us = Quantile(SortedMicros(200, row.call), 0.5);
            const double numpy = NumpyMicros(row.setup.c_str(), row.statement);
            // Every routine at n = 16 counts toward the worst ratio, even when numpy is missing.
            if (n == 16) worst_small = std::max(worst_small, us / read_us);
            if (numpy > 0) {
                std::printf("%-10s %6d %12.1f %12.1f %12.1f %12.2f %12.1f\n", row.name, n, us,
                            us / read_us, us / write_us, numpy, us / numpy);
                // fourier_ratio stays at -1 unless numpy gave a time for fourier at 1024, and then
                // the last verdict says it was not judged.
                if (n == 1024 && std::string_view(row.name) == "fourier") {
                    fourier_ratio = us / numpy;
                }
            } else {
                std::printf("%-10s %6d %12.1f %12.1f %12.1f %12s %12s\n", row.name, n, us,
                            us / read_us, us / write_us, "-", "-");
            }
        }
    }
    std::vector<float> x(16, 0.5f), y(16, 0.25f), z(16);
    // A separate set of 1000 single add calls at n = 16 gives the tails: the median at index 499,
    // the 99th percentile at 989 and the maximum at the end.
    const std::vector<double> small =
        SortedMicros(1000, [&] { add(x.data(), y.data(), 16, z.data()); });
    const double median = Quantile(small, 0.5), p99 = Quantile(small, 0.99);
    std::printf(
        "\n1000 calls of add at n = 16: median %.1f us, 90th %.1f us, 99th %.1f us, "
        "max %.1f us\n",
        median, Quantile(small, 0.9), p99, small.back());
    // The target was set when a register read was a request; now that it
    // is a look at the published page (a memory load), it is judged against
    // both: the read as it is, and a request round trip as the read was.
    const double worst_in_writes = worst_small * read_us / write_us;
    std::printf(
        "verdict: slowest call at n = 16 (median) %.1f idle register reads; target at most "
        "25 reads: %s\n",
        worst_small, worst_small <= 25 ? "met" : "not met");
    std::printf(
        "verdict: the same call %.1f idle request round trips (what a register read cost "
        "when the target was set); target at most 25: %s\n",
        worst_in_writes, worst_in_writes <= 25 ? "met" : "not met");
    // The 99th percentile is compared with four times the median directly, so the printed ratio
    // and the verdict agree.
    std::printf(
        "verdict: 99th percentile of small calls %.2f x their median; target at most 4 "
        "x: %s\n",
        p99 / median, p99 <= 4 * median ? "met" : "not met");
    if (fourier_ratio > 0) {
        std::printf(
            "verdict: fourier at n = 1024 %.1f x numpy's time; target at most 40 x: "
            "%s\n",
            fourier_ratio, fourier_ratio <= 40 ? "met" : "not met");
    } else {
        std::printf(
            "verdict: fourier at n = 1024 against numpy: not judged (numpy not found "
            "under /usr/bin/python3)\n");
    }
    TALVOR_Close();
}

}  // namespace

int main(int argc, char** argv) {
    // The first argument is empty when none is given.
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help") {
        std::printf(
            "usage: calvix_bench [CALLS | --simulated]\n"
            "Simulated DSP instructions per element of add, inner and a sine table,\n"
            "for larger work and per butterfly of the transforms (with a verdict\n"
            "against 7.5 at 1024 points), then host time per call (CALLS calls,\n"
            "default 50) beside a bare memory round trip of the same bytes through\n"
            "talvord; then add, inner, fourier and fir at n = 16 and 1024 beside the\n"
            "idle register read and numpy, the spread of 1000 small calls, and\n"
            "verdicts against the targets. --simulated stops after the simulated\n"
            "counts (no service needed).\n");
        return 0;
    }
    const bool simulated_only = first == "--simulated";
    // atoi gives 0 when there are no leading digits, so words other than --help and --simulated
    // are rejected, as are zero and negative counts.
    if (argc > 1 && !simulated_only && std::atoi(argv[1]) <= 0) {
        std::fprintf(stderr,
                     "calvix_bench: CALLS must be a positive number, not '%s' (see --help)\n",
                     argv[1]);
        return 1;
    }
    // The count defaults to 50 when there is no argument or the argument is --simulated.
    const int calls = argc > 1 && !simulated_only ? std::atoi(argv[1]) : 50;
    // The three simulated parts run on in-process processors and need no driver. Stopping here
    // with --simulated therefore starts no service.
    SimulatedCounts();
    SimulatedLargeWork();
    ButterflyFigures();
    if (simulated_only) return 0;
    // HostTimes and CallLatency each start a driver of their own and close their session before
    // returning.
    HostTimes(calls);
    CallLatency();
    return 0;
}
