// Register reads per second and 64 KiB block throughput over the device
// channel, each beside a bare Unix-socket exchange of the same shape between
// two processes, measured in the same run.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench/bench_cli.h"
#include "platform/socket_io.h"
#include "talvor.h"
#include "testsupport/driver_process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBlock = 64 * 1024;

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

void report(const char* what, double channel, double bare, const char* unit) {
    std::printf("%-28s channel %12.1f %-8s bare socket %12.1f %-8s channel/bare %5.1f%%\n", what,
                channel, unit, bare, unit, 100.0 * channel / bare);
}

constexpr const char* kUsage =
    "usage: channel_bench [ROUNDS]\n"
    "Register reads and 64 KiB block transfers over the device channel to a\n"
    "talvord of its own, each beside a bare Unix-socket exchange of the same\n"
    "shape measured in the same run.\n"
    "  ROUNDS      register reads to time (default 20000, 1 to 10000000);\n"
    "              a twentieth as many blocks, at least one\n"
    "  -h, --help  show this help and exit\n";

}  // namespace

int main(int argc, char** argv) {
    long rounds_arg = 20000;
    for (int i = 1; i < argc; ++i) {
        if (talvor::bench::IsHelp(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i > 1 || !talvor::bench::ParseCount(argv[i], 10'000'000, &rounds_arg)) {
            return talvor::bench::BadCommandLine(
                "channel_bench",
                std::string("ROUNDS must be a whole number from 1 to 10000000, not \"") + argv[i] +
                    "\"");
        }
    }
    const int rounds = static_cast<int>(rounds_arg);
    const int blocks = rounds / 20 > 0 ? rounds / 20 : 1;
    talvor::testing::DriverProcess driver({}, false);
    setenv("TALVOR_DEVICE_DIR", driver.device_dir().c_str(), 1);
    if (!TALVOR_Init()) {
        std::fprintf(stderr, "channel_bench: board did not initialise\n");
        return 1;
    }
    std::printf("talvord (simulated board) on %s, %d register reads, %d blocks\n\n",
                driver.device_dir().c_str(), rounds, blocks);

    double bare_ping;
    {
        EchoPeer peer(36, 18);  // request and reply frames of a register read
        bare_ping = rounds / seconds_for(rounds, [&] { peer.exchange(); });
    }
    double reads = rounds / seconds_for(rounds, [] { TALVOR_Pcr(); });
    report("register reads", reads, bare_ping, "/s");

    std::vector<uint8_t> block(kBlock, 0x5A);
    double bare_put, bare_get;
    {
        EchoPeer peer(24 + kBlock, 16);
        bare_put = blocks * kBlock / 1e6 / seconds_for(blocks, [&] { peer.exchange(); });
    }
    {
        EchoPeer peer(24, 16 + kBlock);
        bare_get = blocks * kBlock / 1e6 / seconds_for(blocks, [&] { peer.exchange(); });
    }
    double put = blocks * kBlock / 1e6 /
                 seconds_for(blocks, [&] { TALVOR_Put(block.data(), 0x1000, kBlock); });
    double get = blocks * kBlock / 1e6 /
                 seconds_for(blocks, [&] { TALVOR_Get(0x1000, block.data(), kBlock); });
    report("64 KiB Put", put, bare_put, "MB/s");
    report("64 KiB Get", get, bare_get, "MB/s");
    std::printf("\nregister read round trip: channel %.1f us, bare socket %.1f us\n", 1e6 / reads,
                1e6 / bare_ping);
    TALVOR_Close();
    return 0;
}
