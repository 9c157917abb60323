// A real talvord facing what goes wrong around it: a second service on the
// same directory, a killed one, bad command lines, and hostile clients that
// stall, trickle or never read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/nt_status.h"
#include "platform/socket_io.h"
#include "platform/wire.h"
#include "talvor_ioctl.h"
#include "testsupport/driver_process.h"
#include "testsupport/run_program.h"

namespace talvor::driver {
namespace {

using Clock = std::chrono::steady_clock;
using testing::DriverProcess;
using testing::run_program;

// Elapsed wall time as a double, used for the sub-second limits below.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Connects and returns the socket with the service's hello status, or -1.
int open_device(const std::string& socket, uint32_t* status) {
    // Returns -1 when the connect fails or the fixed-size hello cannot be read whole. Otherwise
    // the caller owns the fd and must close it.
    int fd = platform::connect_unix(socket);
    if (fd < 0) return -1;
    uint8_t hello[wire::kHelloSize];
    if (!platform::read_all(fd, hello, sizeof hello)) {
        close(fd);
        return -1;
    }
    *status = wire::decode_hello(hello).value_or(0xFFFFFFFF);
    return fd;
}

// Sets a flag for each non-zero length and appends input_length zero bytes after the header; no
// output bytes are added even when output is announced. frame(IOCTL_TALVOR_IN, 16, 16) is the
// header plus 16 zeros.
std::vector<uint8_t> frame(uint32_t code, uint32_t input_length, uint32_t output_length) {
    wire::RequestHeader header{
        code, input_length, output_length,
        (input_length ? wire::kHasInput : 0u) | (output_length ? wire::kHasOutput : 0u)};
    std::vector<uint8_t> bytes(wire::kRequestHeaderSize + input_length);
    wire::encode_request(header, bytes.data());
    return bytes;
}

// True when the service has hung up on fd within the given time.
bool hung_up_within(int fd, double seconds) {
    auto start = Clock::now();
    // Each recv waits at most 100 ms, so the loop rechecks the deadline about ten times a second.
    timeval step{0, 100000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &step, sizeof step);
    std::vector<uint8_t> sink(1 << 20);
    while (seconds_since(start) < seconds) {
        ssize_t n = recv(fd, sink.data(), sink.size(), 0);
        // End of stream or a hard error counts as a hang-up. A timeout or an interrupted call just
        // loops again, and any data received is discarded.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return true;
        }
    }
    return false;
}

// A second talvord on the same root and device directory must exit 1, name the first pid, and
// never report serving. The first must still greet clients with success.
TEST(SecondService, OnADirectoryInUseRefusesAndLeavesTheFirstServing) {
    DriverProcess first;
    testing::ProgramRun same_root;
    same_root.env["TALVOR_ROOT"] = first.root();
    auto second = run_program({TALVORD_PATH, "--device-dir", first.device_dir()}, same_root);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("already served by pid " + std::to_string(first.pid())),
              std::string::npos)
        << second.err;
    EXPECT_EQ(second.err.find("serving"), std::string::npos) << second.err;
    // STATUS_SUCCESS is zero, so seeding 1 keeps a status that was never written from passing.
    uint32_t status = 1;
    int fd = open_device(first.socket_path(), &status);
    ASSERT_GE(fd, 0) << "the first service's socket is still there";
    EXPECT_EQ(status, nt::STATUS_SUCCESS);
    close(fd);
}

TEST(SecondService, TakesOverTheSocketOfAKilledService) {
    DriverProcess first;
    // SIGKILL gives the service no chance to clean up. The loop waits for the process to end, and
    // the stat checks that the socket file stayed behind.
    kill(first.pid(), SIGKILL);
    while (first.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    struct stat st {};
    ASSERT_EQ(stat(first.socket_path().c_str(), &st), 0) << "a killed service leaves its socket";

    // Started on the first service's directory, the new service must still accept a connection
    // over the stale socket.
    DriverProcess second({}, false, first.device_dir());
    uint32_t status = 1;
    int fd = open_device(second.socket_path(), &status);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(status, nt::STATUS_SUCCESS);
    close(fd);
}

TEST(SecondService, AServiceRemovesOnlyTheSocketItCreated) {
    DriverProcess service;
    // Someone moves the service's socket away and puts another in its place.
    std::string moved = service.device_dir() + "/moved";
    // Moving the socket and listening on a new one at the same path leaves the service a path it
    // did not create. After stop, that path must still exist.
    ASSERT_EQ(rename(service.socket_path().c_str(), moved.c_str()), 0);
    std::string error;
    int other = platform::listen_unix(service.socket_path(), &error);
    ASSERT_GE(other, 0) << error;
    EXPECT_EQ(service.stop(), 0);
    EXPECT_EQ(access(service.socket_path().c_str(), F_OK), 0) << "the other socket was removed";
    close(other);
}

TEST(CommandLine, ServingIsReportedOnlyOnceTheSocketListens) {
    // /proc/nope cannot hold a socket, so the failure has to happen before serving is reported,
    // and the message names the path.
    auto result = run_program({TALVORD_PATH, "--device-dir", "/proc/nope"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find("serving"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("/proc/nope"), std::string::npos) << result.err;
}

TEST(CommandLine, BadAndConflictingOptionsGiveOneLineAndAHint) {
    const std::vector<std::vector<std::string>> cases = {
        {"--frobnicate"},
        {"--backend", "floating", "--board", "pelmor"},
        {"--backend", "floating", "--speed", "2"},
        {"--backend", "ports", "--board-io", "300"},
        {"--parameters", "Talvor.conf", "--base-io", "300"},
        {"--speed", "2", "--unpaced"},
        {"--zelkan", "x.board", "--no-zelkan"},
        {"--socket-mode", "999"},
    };
    for (const auto& args : cases) {
        std::vector<std::string> argv = {TALVORD_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        auto result = run_program(argv);
        SCOPED_TRACE(args[0] + (args.size() > 2 ? " " + args[2] : ""));
        EXPECT_EQ(result.status, 1);
        ASSERT_FALSE(result.err.empty());
        // The first newline being the last character means exactly one line that ends in a
        // newline.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty());
    }
}

// Every service here drops a client frame that takes longer than 1 s.
class HostileClient : public ::testing::Test {
  protected:
    DriverProcess service{{"--client-timeout", "1"}, false};
};

TEST_F(HostileClient, AStalledFrameNeitherDelaysOtherOpensNorOutlivesItsDeadline) {
    uint32_t status = 1;
    int holder = open_device(service.socket_path(), &status);
    ASSERT_GE(holder, 0);
    auto header = frame(IOCTL_TALVOR_IN, 16, 16);
    // Only the header is sent; the 16 input bytes it announces never follow.
    ASSERT_TRUE(platform::write_all(holder, header.data(), wire::kRequestHeaderSize));

    // The service writes the holder's pid beside the socket. Here that pid is the test process
    // itself.
    std::ifstream holder_file(service.socket_path() + ".holder");
    pid_t holder_pid = 0;
    holder_file >> holder_pid;
    EXPECT_EQ(holder_pid, getpid()) << "the holder is named for refused opens";

    auto start = Clock::now();
    // Opened while the frame stalls, the connection must get ACCESS_DENIED in its hello within 0.5
    // s.
    int second = open_device(service.socket_path(), &status);
    ASSERT_GE(second, 0);
    EXPECT_EQ(status, nt::STATUS_ACCESS_DENIED) << "error 5 while the device is held";
    EXPECT_LT(seconds_since(start), 0.5) << "refused at once, not after the holder";
    close(second);

    // With the 1 s limit, 3 s is ample for the hang-up. After it, the holder file is gone and the
    // next open succeeds.
    EXPECT_TRUE(hung_up_within(holder, 3)) << "a frame that never completes ends its connection";
    EXPECT_FALSE(std::filesystem::exists(service.socket_path() + ".holder"));
    close(holder);
    int next = open_device(service.socket_path(), &status);
    ASSERT_GE(next, 0);
    EXPECT_EQ(status, nt::STATUS_SUCCESS);
    close(next);
}

TEST_F(HostileClient, TricklingOneByteAtATimeDoesNotResetTheFrameDeadline) {
    uint32_t status = 1;
    int holder = open_device(service.socket_path(), &status);
    ASSERT_GE(holder, 0);
    auto bytes = frame(IOCTL_TALVOR_IN, 16, 16);
    auto start = Clock::now();
    bool cut = false;
    // One byte every 300 ms. A deadline restarted per byte would never expire, so either a send
    // fails or the hang-up follows within 1 s, all inside 4 s.
    for (uint8_t byte : bytes) {
        // MSG_NOSIGNAL makes a send on a closed connection return an error instead of raising
        // SIGPIPE.
        if (send(holder, &byte, 1, MSG_NOSIGNAL) != 1) {
            cut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (seconds_since(start) > 4) break;
    }
    EXPECT_TRUE(cut || hung_up_within(holder, 1)) << "the whole frame had 1 s";
    EXPECT_LT(seconds_since(start), 4);
    close(holder);
}

TEST_F(HostileClient, AReplyNeverReadEndsTheConnectionAndOthersGetIn) {
    uint32_t status = 1;
    int holder = open_device(service.socket_path(), &status);
    ASSERT_GE(holder, 0);
    // Block reads of 16 MiB each, whose replies are never taken.
    auto request = frame(IOCTL_TALVOR_INSW, 4, wire::kMaxBuffer);
    // The 200 ms send timeout makes write_all give up once socket buffers fill, instead of
    // blocking the test forever.
    timeval step{0, 200000};
    setsockopt(holder, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    auto start = Clock::now();
    for (int i = 0; i < 4; ++i) {
        if (!platform::write_all(holder, request.data(), request.size())) break;
    }
    int second = open_device(service.socket_path(), &status);
    ASSERT_GE(second, 0);
    EXPECT_EQ(status, nt::STATUS_ACCESS_DENIED);
    close(second);

    // Without reading, wait for the service to let go of the device.
    bool freed = false;
    // Polls with a new open every 100 ms, for up to 5 s from the first write, and never reads the
    // holder's replies.
    while (!freed && seconds_since(start) < 5) {
        int next = open_device(service.socket_path(), &status);
        if (next >= 0) {
            freed = status == nt::STATUS_SUCCESS;
            close(next);
        }
        if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(freed) << "an unread reply holds the device past its deadline";
    close(holder);
}

TEST_F(HostileClient, AHolderThatHangsUpMidFrameFreesTheDeviceForTheVeryNextOpen) {
    // Twenty rounds of announcing a 1 MiB frame, sending about 1000 bytes of it and closing. The
    // open that follows has no retry, so the service must see the hang-up before it greets the
    // next client.
    for (int round = 0; round < 20; ++round) {
        uint32_t status = 1;
        int holder = open_device(service.socket_path(), &status);
        ASSERT_GE(holder, 0);
        auto bytes = frame(IOCTL_TALVOR_OUTSW, 4, 1 << 20);
        bytes.resize(bytes.size() + 1000);  // far less than announced
        ASSERT_TRUE(platform::write_all(holder, bytes.data(), bytes.size()));
        close(holder);
        int next = open_device(service.socket_path(), &status);
        ASSERT_GE(next, 0);
        EXPECT_EQ(status, nt::STATUS_SUCCESS) << "round " << round;
        close(next);
    }
}

TEST_F(HostileClient, SigtermStopsTheServiceWhileAClientTrickles) {
    uint32_t status = 1;
    int holder = open_device(service.socket_path(), &status);
    ASSERT_GE(holder, 0);
    auto bytes = frame(IOCTL_TALVOR_OUTSW, 4, 1 << 20);
    // Only 10 bytes of the frame are sent, so the service is left waiting inside a frame when stop
    // is called, and stop must return 0 within 1.5 s.
    ASSERT_TRUE(platform::write_all(holder, bytes.data(), 10));
    auto start = Clock::now();
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(seconds_since(start), 1.5);
    close(holder);
}

}  // namespace
}  // namespace talvor::driver

namespace talvor::driver {
namespace {

struct stat socket_status(const DriverProcess& service) {
    struct stat st {};
    // EXPECT rather than ASSERT, so a failed stat still returns a zeroed result and the caller's
    // check fails too.
    EXPECT_EQ(stat(service.socket_path().c_str(), &st), 0);
    return st;
}

TEST(SocketAccess, ModeAndGroupAreTheOnesAskedFor) {
    DriverProcess by_default({}, false);
    // Masking with 0777 keeps only the permission bits.
    EXPECT_EQ(socket_status(by_default).st_mode & 0777, 0660u) << "owner and group may open it";

    DriverProcess private_one({"--socket-mode", "600"}, false);
    EXPECT_EQ(socket_status(private_one).st_mode & 0777, 0600u);

    // A group other than ours, when we may give files to one (root).
    gid_t other = getegid() == 0 ? 1 : getegid();
    DriverProcess grouped({"--socket-group", std::to_string(other)}, false);
    EXPECT_EQ(socket_status(grouped).st_gid, other);

    // An unknown group name must be refused with exit 1, and the message must name the option.
    auto bad = run_program({TALVORD_PATH, "--socket-group", "no-such-group-here"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("--socket-group"), std::string::npos);
}

TEST(SocketAccess, TheDefaultGroupIsTheDeviceDirectorys) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a directory to another group needs root";
    std::string dir =
        (std::filesystem::temp_directory_path() / ("talvor-group-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(dir);
    // Only the group is changed; -1 leaves the owner as it was.
    ASSERT_EQ(chown(dir.c_str(), -1, 1), 0);
    {
        DriverProcess service({}, false, dir);
        EXPECT_EQ(socket_status(service).st_gid, 1u);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace talvor::driver

namespace talvor::driver {
namespace {

// Frames of every shape the codes allow, random lengths and bytes: each is
// answered with a well-formed reply (or the connection ends, for a header
// the service rejects), and the service stays sound for the next client.
TEST(HostileFrames, RandomFramesGetWellFormedRepliesAndLeaveTheServiceSound) {
    DriverProcess service({"--client-timeout", "2"}, false);
    const uint32_t codes[] = {IOCTL_TALVOR_GET_BASE, IOCTL_TALVOR_IN,    IOCTL_TALVOR_OUT,
                              IOCTL_TALVOR_INSW,     IOCTL_TALVOR_OUTSW, IOCTL_TALVOR_OUTLONG,
                              IOCTL_TALVOR_SELOUT,   0xB26EE420,         0x12345678};
    uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run sends the same 3000 frames. It
    // drops the low 8 bits, whose cycles are short, before taking the modulus.
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    uint32_t status = 1;
    int fd = open_device(service.socket_path(), &status);
    ASSERT_GE(fd, 0);
    int answered = 0, ended = 0;
    for (int i = 0; i < 3000; ++i) {
        wire::RequestHeader header;
        header.code = codes[next(std::size(codes))];
        // Each length is zero one time in four; otherwise input is 0-39 bytes and output 0-599.
        header.input_length = next(4) == 0 ? 0 : next(40);
        header.output_length = next(4) == 0 ? 0 : next(600);
        // Flags are drawn from 0-4.
        header.flags = next(5);  // 4: an unknown flag, which ends the connection
        std::vector<uint8_t> bytes(wire::kRequestHeaderSize);
        wire::encode_request(header, bytes.data());
        // One frame in about fifty gets its first byte altered.
        if (next(50) == 0) bytes[0] ^= 0x55;  // a bad magic
        // Output bytes travel only when the header says so, matching what the service will read.
        size_t payload = header.input_length + (header.sends_output() ? header.output_length : 0);
        for (size_t k = 0; k < payload; ++k) bytes.push_back(static_cast<uint8_t>(next(256)));
        uint8_t reply_head[wire::kReplyHeaderSize];
        // A rejected header ends the connection, maybe while we still write.
        if (!platform::write_all(fd, bytes.data(), bytes.size()) ||
            !platform::read_all(fd, reply_head, sizeof reply_head)) {
            // A failed write or reply read counts as an ended connection. The reopen must succeed
            // at once, without waiting for any deadline.
            ++ended;
            close(fd);
            fd = open_device(service.socket_path(), &status);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(status, nt::STATUS_SUCCESS) << "the device is free again at once";
            continue;
        }
        auto reply = wire::decode_reply(reply_head);
        ASSERT_TRUE(reply) << "frame " << i;
        // A reply never carries more than the output asked for, and a failed status reports zero
        // bytes.
        ASSERT_LE(reply->payload_length, header.output_length) << "frame " << i;
        if (reply->status != nt::STATUS_SUCCESS) {
            EXPECT_EQ(reply->reported, 0u) << "frame " << i;
        }
        std::vector<uint8_t> payload_bytes(reply->payload_length);
        // The payload is drained so the next reply header is read from the right place.
        ASSERT_TRUE(platform::read_all(fd, payload_bytes.data(), payload_bytes.size()));
        ++answered;
    }
    close(fd);
    // Both outcomes must occur often enough to have been exercised, and the service must still be
    // running afterwards.
    EXPECT_GT(answered, 1000);
    EXPECT_GT(ended, 10);
    EXPECT_TRUE(service.running());
}

}  // namespace
}  // namespace talvor::driver
