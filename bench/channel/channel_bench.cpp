// Register reads and 64 KiB block transfers over both device paths, shared
// memory and the socket, to a talvord of its own, beside a bare Unix-socket
// exchange of the same shape between two processes, all measured in the same
// run. Register reads are timed back to back and after a 200 us pause, as a
// polling host makes them (the peer may have gone to sleep meanwhile and
// must be woken); the verdict judges the read after the pause. Then the cost of the shared-memory
// path's spinning to other work on the machine: dsp_bench's simulated MIPS alone and beside a
// client reading registers over each path.
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_cli.h"
#include "platform/socket_io.h"
#include "talvor.h"
#include "testsupport/driver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 64 * 1024;
// The target for a register read, and a read after a pause may cost at
// most this many times a back-to-back one.
constexpr double kTargetReadMicros = 2.0;
constexpr double kTargetPauseFactor = 2.0;
constexpr auto kPause = std::chrono::microseconds(200);

// The machine is shared: each figure is the best of a few batches, and the
// batches of the paths take turns, so that none is measured only while
// something else runs beside it.
constexpr int kBatches = 5;

double seconds_for(int rounds, const std::function<void()>& body) {
    auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A peer process that answers each request of request_size bytes with
// reply_size bytes, like the service does.
struct EchoPeer {
    EchoPeer(size_t request_size, size_t reply_size) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::vector<uint8_t> request(request_size), reply(reply_size);
            while (talvor::platform::read_all(fds[1], request.data(), request.size())) {
                if (!talvor::platform::write_all(fds[1], reply.data(), reply.size())) break;
            }
            _exit(0);
        }
        close(fds[1]);
        fd = fds[0];
        request.resize(request_size);
        reply.resize(reply_size);
    }
    ~EchoPeer() {
        close(fd);
        waitpid(pid, nullptr, 0);
    }
    void exchange() {
        talvor::platform::write_all(fd, request.data(), request.size());
        talvor::platform::read_all(fd, reply.data(), reply.size());
    }
    pid_t pid;
    int fd;
    std::vector<uint8_t> request, reply;
};

// Best figures so far of one path, and every read after a pause.
struct Figures {
    double read_micros = 1e300;
    double put_mbs = 0;
    double get_mbs = 0;
    std::vector<double> paused_micros;
    void keep(double read, double put, double get) {
        read_micros = std::min(read_micros, read);
        put_mbs = std::max(put_mbs, put);
        get_mbs = std::max(get_mbs, get);
    }
    // The q-quantile (0.5 the median) of the reads after a pause.
    double paused(double q) {
        if (paused_micros.empty()) return 0;
        std::sort(paused_micros.begin(), paused_micros.end());
        const auto at = static_cast<size_t>(q * static_cast<double>(paused_micros.size() - 1));
        return paused_micros[at];
    }
};

// Times `reads` calls of body, each after a pause, one by one.
void time_after_pause(int reads, const std::function<void()>& body, std::vector<double>& out) {
    for (int i = 0; i < reads; ++i) {
        std::this_thread::sleep_for(kPause);
        const auto start = Clock::now();
        body();
        out.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
}

void use_channel(const char* channel) {
    if (channel) {
        setenv("TALVOR_CHANNEL", channel, 1);
    } else {
        unsetenv("TALVOR_CHANNEL");
    }
}

// One batch over one path (TALVOR_CHANNEL as given), opened for it.
bool measure_path(const char* channel, int reads, int paused_reads, int blocks, Figures& out) {
    use_channel(channel);
    if (!TALVOR_Init()) return false;
    for (int i = 0; i < 200; ++i) TALVOR_Pcr();  // warm both sides up
    double read = 1e6 * seconds_for(reads, [] { TALVOR_Pcr(); }) / reads;
    time_after_pause(
        paused_reads, [] { TALVOR_Pcr(); }, out.paused_micros);
    std::vector<uint8_t> block(kBlock, 0x5A);
    double put = blocks * kBlock / 1e6 /
                 seconds_for(blocks, [&] { TALVOR_Put(block.data(), 0x1000, kBlock); });
    double get = blocks * kBlock / 1e6 /
                 seconds_for(blocks, [&] { TALVOR_Get(0x1000, block.data(), kBlock); });
    TALVOR_Close();
    out.keep(read, put, get);
    return true;
}

// A client process reading PCR over one path, back to back or with a pause
// between reads, until it is killed.
// It counts its reads in `count` (shared with this process).
pid_t start_reader(const char* channel, std::chrono::microseconds pause,
                   std::atomic<uint64_t>* count) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    use_channel(channel);
    if (!TALVOR_Init()) _exit(1);
    while (true) {
        TALVOR_Pcr();
        count->fetch_add(1, std::memory_order_relaxed);
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
}

// dsp_bench's fast-path figure in MIPS, or 0 when it could not be run.
double dsp_mips(const std::string& dsp_bench) {
    int out[2];
    if (pipe(out) != 0) return 0;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(dsp_bench.c_str(), dsp_bench.c_str(), "--instructions", "60000000", "--rounds", "3",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(out[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    // The fast engine's column (general, fast, blocks) of the MAC loop's row.
    const char* label = "multiply-accumulate loop";
    size_t at = text.find(label);
    if (at == std::string::npos) return 0;
    double general = 0, fast = 0;
    if (std::sscanf(text.c_str() + at + std::strlen(label), "%lf %lf", &general, &fast) != 2) {
        return 0;
    }
    return fast;
}

constexpr const char* kUsage =
    "usage: channel_bench [ROUNDS] [--no-dsp]\n"
    "Register reads and 64 KiB block transfers over both device paths (shared\n"
    "memory and the socket) to a talvord of its own, beside a bare Unix-socket\n"
    "exchange of the same shape, all measured in the same run. Register reads\n"
    "are timed back to back and each after a 200 us pause; the verdict asks of\n"
    "the shared-memory read after a pause at most 2 us and 2 x the back-to-back\n"
    "read, and less than a bare socket round trip after the same pause. Then\n"
    "dsp_bench's simulated MIPS alone and beside a client reading registers\n"
    "over each path, back to back and one read every 100 us.\n"
    "  ROUNDS      register reads to time back to back on each path (default\n"
    "              20000, 1 to 10000000); a twentieth as many blocks and as\n"
    "              many reads after a pause, at least one\n"
    "  --no-dsp    leave out the dsp_bench runs\n"
    "  -h, --help  show this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    long rounds_arg = 20000;
    bool with_dsp = true;
    bool have_rounds = false;
    for (int i = 1; i < argc; ++i) {
        if (talvor::bench::IsHelp(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--no-dsp") == 0) {
            with_dsp = false;
            continue;
        }
        if (have_rounds || !talvor::bench::ParseCount(argv[i], 10'000'000, &rounds_arg)) {
            return talvor::bench::BadCommandLine(
                "channel_bench",
                std::string("ROUNDS must be a whole number from 1 to 10000000, not \"") + argv[i] +
                    "\"");
        }
        have_rounds = true;
    }
    const int rounds = static_cast<int>(rounds_arg);
    const int blocks = rounds / 20 > 0 ? rounds / 20 : 1;
    talvor::testing::DriverProcess driver({}, false);
    setenv("TALVOR_DEVICE_DIR", driver.device_dir().c_str(), 1);
    std::printf("talvord (simulated board) on %s, %d register reads and %d blocks a path\n\n",
                driver.device_dir().c_str(), rounds, blocks);

    const int reads = rounds / kBatches > 0 ? rounds / kBatches : 1;
    const int paused_reads = blocks / kBatches > 0 ? blocks / kBatches : 1;
    const int block_batch = blocks / kBatches > 0 ? blocks / kBatches : 1;
    Figures shm, socket, bare, nothing;
    {
        EchoPeer read_peer(36, 18);  // request and reply frames of a register read
        EchoPeer put_peer(24 + kBlock, 16);
        EchoPeer get_peer(24, 16 + kBlock);
        for (int batch = 0; batch < kBatches; ++batch) {
            if (!measure_path(nullptr, reads, paused_reads, block_batch, shm) ||
                !measure_path("socket", reads, paused_reads, block_batch, socket)) {
                std::fprintf(stderr, "channel_bench: board did not initialise\n");
                return 1;
            }
            double read = 1e6 * seconds_for(reads, [&] { read_peer.exchange(); }) / reads;
            time_after_pause(
                paused_reads, [&] { read_peer.exchange(); }, bare.paused_micros);
            // The floor: the same pause and clock reads around nothing.
            time_after_pause(
                paused_reads, [] {}, nothing.paused_micros);
            double put =
                block_batch * kBlock / 1e6 / seconds_for(block_batch, [&] { put_peer.exchange(); });
            double get =
                block_batch * kBlock / 1e6 / seconds_for(block_batch, [&] { get_peer.exchange(); });
            bare.keep(read, put, get);
        }
    }
    const double bare_read = bare.read_micros, bare_put = bare.put_mbs, bare_get = bare.get_mbs;

    std::printf("best of %d batches each; after a pause: median (90th percentile) of %d reads\n",
                kBatches, paused_reads * kBatches);
    std::printf("%-28s %16s %16s %16s\n", "", "shared memory", "socket", "bare socket");
    std::printf("%-28s %13.2f us %13.2f us %13.2f us\n", "register read, back to back",
                shm.read_micros, socket.read_micros, bare_read);
    const double shm_paused = shm.paused(0.5), socket_paused = socket.paused(0.5),
                 bare_paused = bare.paused(0.5);
    std::printf("%-28s %6.2f (%5.2f) us %6.2f (%5.2f) us %6.2f (%5.2f) us\n",
                "register read, 200 us pause", shm_paused, shm.paused(0.9), socket_paused,
                socket.paused(0.9), bare_paused, bare.paused(0.9));
    std::printf("%-28s %6.2f (%5.2f) us\n", "nothing, 200 us pause", nothing.paused(0.5),
                nothing.paused(0.9));
    std::printf("%-28s %11.1f MB/s %11.1f MB/s %11.1f MB/s\n", "64 KiB Put", shm.put_mbs,
                socket.put_mbs, bare_put);
    std::printf("%-28s %11.1f MB/s %11.1f MB/s %11.1f MB/s\n", "64 KiB Get", shm.get_mbs,
                socket.get_mbs, bare_get);
    const double limit = std::min(kTargetReadMicros, kTargetPauseFactor * shm.read_micros);
    const bool met = shm_paused <= limit && shm_paused < bare_paused;
    std::printf(
        "\nverdict: register read over shared memory after a 200 us pause %.2f us "
        "(median), %.1f x the back-to-back %.2f us; target at most %.0f us and %.0f x "
        "back to back (%.2f us), and below a bare socket round trip after the same "
        "pause (%.2f us): %s\n",
        shm_paused, shm_paused / shm.read_micros, shm.read_micros, kTargetReadMicros,
        kTargetPauseFactor, limit, bare_paused, met ? "met" : "not met");
    std::printf(
        "  (the same pause with nothing timed takes %.2f us: the read itself adds %.2f us "
        "after the pause)\n",
        nothing.paused(0.5), shm_paused - nothing.paused(0.5));

    const std::string dsp_bench = TALVOR_DSP_BENCH;
    if (!with_dsp || dsp_bench.empty()) return 0;
    std::printf(
        "\ndsp_bench, simulated MIPS of its multiply-accumulate loop on the fast engine (best of 3 "
        "rounds), 2 cores here:\n");
    const double alone = dsp_mips(dsp_bench);
    // The readers count their reads here.
    void* shared = mmap(nullptr, sizeof(std::atomic<uint64_t>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;
    auto* count = new (shared) std::atomic<uint64_t>(0);
    std::printf("  %-44s %8.1f MIPS\n", "alone", alone);
    struct Beside {
        const char* what;
        const char* channel;
        std::chrono::microseconds pause;
    };
    const Beside cases[] = {
        {"beside back-to-back reads, shared memory", nullptr, std::chrono::microseconds(0)},
        {"beside back-to-back reads, socket", "socket", std::chrono::microseconds(0)},
        {"beside a read every 100 us, shared memory", nullptr, std::chrono::microseconds(100)},
        {"beside a read every 100 us, socket", "socket", std::chrono::microseconds(100)},
    };
    for (const auto& c : cases) {
        count->store(0);
        pid_t reader = start_reader(c.channel, c.pause, count);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const uint64_t before = count->load();
        const auto start = Clock::now();
        const double mips = dsp_mips(dsp_bench);
        const double reads_per_second = static_cast<double>(count->load() - before) /
                                        std::chrono::duration<double>(Clock::now() - start).count();
        kill(reader, SIGKILL);
        waitpid(reader, nullptr, 0);
        std::printf("  %-44s %8.1f MIPS  (%+.1f%% against alone; %.0f reads/s beside it)\n", c.what,
                    mips, alone > 0 ? 100.0 * (mips - alone) / alone : 0.0, reads_per_second);
    }
    return 0;
}
