// The two request paths to a real talvord, shared memory and the socket,
// against the same faults: each carries registers and blocks, a killed
// service ends a waiting request with error 31, a killed client frees the
// device. And a client that writes garbage into the shared region gets
// errors, never a service that crashes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/device_link.h"
#include "platform/nt_status.h"
#include "platform/shm_region.h"
#include "platform/socket_io.h"
#include "platform/win32_device.h"
#include "platform/wire.h"
#include "talvor.h"
#include "talvor_ioctl.h"
#include "testsupport/driver_fixture.h"
#include "testsupport/driver_process.h"

namespace talvor::driver {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::DriverProcess;

// A fresh service per test, reached on the path the parameter names.
class Channel : public ::testing::TestWithParam<const char*> {
  protected:
    // TALVOR_CHANNEL is settled before the service starts: "socket" sets it, and any other
    // parameter removes it, so the shared path is what an unset variable gives. TALVOR_DEVICE_DIR
    // can only be set afterwards, because the directory comes from the running service.
    void SetUp() override {
        testing::reset_board_control();
        if (std::string(GetParam()) == "socket") {
            setenv("TALVOR_CHANNEL", "socket", 1);
        } else {
            unsetenv("TALVOR_CHANNEL");
        }
        service_ = std::make_unique<DriverProcess>(std::vector<std::string>{}, false);
        setenv("TALVOR_DEVICE_DIR", service_->device_dir().c_str(), 1);
    }
    // TALVOR_CHANNEL is cleared so the HostileRegion tests, which start their own service, never
    // inherit the socket choice from the last test here.
    void TearDown() override {
        testing::reset_board_control();
        service_.reset();
        unsetenv("TALVOR_CHANNEL");
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void; callers ASSERT_TRUE on the returned pointer, which is null when opening
    // failed.
    std::unique_ptr<platform::DeviceLink> open_link() {
        uint32_t error = 0;
        auto link = platform::open_device_link(service_->socket_path(), error);
        EXPECT_TRUE(link) << "error " << error;
        return link;
    }

    // Owned per test, so each test gets a fresh service, and TearDown's reset ends it before the
    // next test starts.
    std::unique_ptr<DriverProcess> service_;
};

// One block written then read back at a DSP address; whether both passed.
::testing::AssertionResult block_round_trips(platform::DeviceLink& link, uint32_t address,
                                             size_t size) {
    std::vector<uint8_t> out(size);
    // The (i >> 11) term changes the pattern every 2048 bytes, which i * 7 alone would repeat
    // every 256; at 0x2000, byte 0 is 0 but byte 2048 is 1, so a block read back from the wrong
    // offset differs.
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(i * 7 + (i >> 11) + address);
    platform::DeviceAnswer answer;
    // Both calls pass the address as the 4-byte input and the block as the second buffer; only the
    // control code tells writing from reading.
    platform::DeviceCall put{IOCTL_TALVOR_OUTSW, &address, 4, out.data(),
                             static_cast<uint32_t>(size)};
    if (!link.call(put, answer) || answer.status != nt::STATUS_SUCCESS) {
        return ::testing::AssertionFailure() << "put of " << size << " failed";
    }
    // Filled with 0xEE rather than zeros, so a get that reports success but writes nothing still
    // fails the comparison below.
    std::vector<uint8_t> in(size, 0xEE);
    platform::DeviceCall get{IOCTL_TALVOR_INSW, &address, 4, in.data(),
                             static_cast<uint32_t>(size)};
    if (!link.call(get, answer) || answer.status != nt::STATUS_SUCCESS) {
        return ::testing::AssertionFailure() << "get of " << size << " failed";
    }
    if (in != out) return ::testing::AssertionFailure() << size << " bytes came back changed";
    return ::testing::AssertionSuccess();
}

TEST_P(Channel, RegistersAndBlocksRoundTripOnThePathChosen) {
    // The board's state outlives the client that set it up.
    ASSERT_EQ(TALVOR_Init(), 1);
    // Masked to 16 bits because the value read below is rebuilt from two bytes.
    const int pcr = TALVOR_Pcr() & 0xFFFF;
    const auto base_io = static_cast<uint32_t>(TALVOR_BaseIo);
    // Closed before open_link because the device takes one holder at a time, as
    // ASecondOpenIsRefusedWithError5 shows.
    ASSERT_EQ(TALVOR_Close(), 1);

    auto link = open_link();
    ASSERT_TRUE(link);
    // Checks that the parameter really chose the path, not only that a path works.
    EXPECT_STREQ(link->transport(), GetParam());

    uint8_t base[16] = {};
    platform::DeviceAnswer answer;
    // GET_BASE takes no input and reports all 16 bytes; the base I/O address is the first
    // little-endian word.
    ASSERT_TRUE(link->call({IOCTL_TALVOR_GET_BASE, nullptr, 0, base, sizeof base}, answer));
    EXPECT_EQ(answer.status, nt::STATUS_SUCCESS);
    EXPECT_EQ(answer.reported, 16u);
    EXPECT_EQ(wire::get_u32(base), base_io);

    uint8_t record[16] = {};
    // The register to read goes in the word at offset 8 of the 16-byte input record.
    wire::put_u32(record + 8, TALVOR_PCR);
    uint8_t value[16] = {};
    ASSERT_TRUE(link->call({IOCTL_TALVOR_IN, record, sizeof record, value, sizeof value}, answer));
    EXPECT_EQ(answer.status, nt::STATUS_SUCCESS);
    EXPECT_EQ(answer.reported, 2u);
    // Two bytes are reported, rebuilt low byte first.
    EXPECT_EQ(value[0] | value[1] << 8, pcr);

    // A refusal travels back as one.
    ASSERT_TRUE(link->call({0x12345678, record, sizeof record, value, sizeof value}, answer));
    // The call itself still succeeds: the refusal comes back only as the status, with nothing
    // reported.
    EXPECT_EQ(answer.status, nt::STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(answer.reported, 0u);

    // Small, slot-sized and larger than a slot (those go over the socket).
    for (size_t size : {size_t{2}, size_t{64 * 1024}, size_t{shm::kSlotCapacity},
                        size_t{shm::kSlotCapacity} + 4096}) {
        // Sizes 2 and 64 KiB fit a slot, kSlotCapacity fills one exactly, and kSlotCapacity + 4096
        // is past it.
        EXPECT_TRUE(block_round_trips(*link, 0x2000, size));
    }
    EXPECT_TRUE(block_round_trips(*link, 0x800, 256)) << "small again after a large one";
}

TEST_P(Channel, ASecondOpenIsRefusedWithError5) {
    auto link = open_link();
    ASSERT_TRUE(link);
    // Made while link still holds the device, so the refusal comes from the open one, not from a
    // missing service.
    win32::HANDLE second = win32::CreateFileA("\\\\.\\Talvor", 0, 0, nullptr, 3, 0, nullptr);
    EXPECT_EQ(second, win32::INVALID_HANDLE_VALUE);
    EXPECT_EQ(win32::GetLastError(), nt::ERROR_ACCESS_DENIED);
}

TEST_P(Channel, AServiceKilledMidRequestGivesError31) {
    win32::HANDLE device = win32::CreateFileA("\\\\.\\Talvor", 0, 0, nullptr, 3, 0, nullptr);
    ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
    // Stopped, the service leaves the request waiting; then it dies.
    ASSERT_EQ(kill(service_->pid(), SIGSTOP), 0);
    // Run on another thread because the call blocks while the service is stopped.
    auto call = std::async(std::launch::async, [device] {
        uint8_t base[16];
        win32::DWORD returned = 99;
        win32::BOOL ok = win32::DeviceIoControl(device, IOCTL_TALVOR_GET_BASE, nullptr, 0, base,
                                                sizeof base, &returned, nullptr);
        return std::make_pair(ok, win32::GetLastError());
    });
    // A timeout here shows the request really waits on the stopped service rather than failing at
    // once, so the error after SIGKILL comes from the death.
    EXPECT_EQ(call.wait_for(200ms), std::future_status::timeout) << "answered while stopped";
    ASSERT_EQ(kill(service_->pid(), SIGKILL), 0);
    // Ten seconds bounds how long a dead service may take to be noticed before the test counts the
    // request as hung.
    ASSERT_EQ(call.wait_for(10s), std::future_status::ready)
        << "the request waits on a dead service";
    auto [ok, error] = call.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, nt::ERROR_GEN_FAILURE);
    // The handle must still close cleanly after the failed request.
    EXPECT_TRUE(win32::CloseHandle(device));
}

TEST_P(Channel, ARegisterReadAfterTheServiceIsKilledGivesError31) {
    // On the shared path PCR is read from the region, with no request: the
    // read must still find out that nobody publishes there any more.
    ASSERT_EQ(TALVOR_Init(), 1);
    const int pcr = TALVOR_Pcr();
    ASSERT_NE(pcr, -1);
    ASSERT_EQ(kill(service_->pid(), SIGKILL), 0);
    // Polled every millisecond for up to 5 s, since noticing the dead publisher may take a while;
    // the loop ends at the first -1.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int read = pcr;
    while (read != -1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
        read = TALVOR_Pcr();
    }
    ASSERT_EQ(read, -1) << "reads go on answering from a dead service's page";
    // GetLastError is read straight after the -1 read, before TALVOR_Close can change it.
    EXPECT_EQ(win32::GetLastError(), nt::ERROR_GEN_FAILURE);
    TALVOR_Close();
}

TEST_P(Channel, AClientKilledMidRequestsFreesTheDeviceForTheNextOpen) {
    for (int round = 0; round < 5; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        // Each round forks a child that opens the device and calls GET_BASE until a call fails,
        // then is killed during that loop.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            uint32_t error = 0;
            auto link = platform::open_device_link(service_->socket_path(), error);
            if (!link) _exit(1);
            uint8_t base[16];
            platform::DeviceAnswer answer;
            bool told = false;
            while (link->call({IOCTL_TALVOR_GET_BASE, nullptr, 0, base, sizeof base}, answer)) {
                // told makes sure the child writes its one byte to the pipe only once, after its
                // first answered call.
                if (!told) told = write(ready[1], "r", 1) == 1;
            }
            _exit(2);
        }
        // With the parent's write end closed, a child that exits before writing makes the read
        // below return 0 instead of blocking forever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child never got the device";
        close(ready[0]);
        // Waiting 0 to 4 ms over the rounds moves the kill to different points in the child's
        // request loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A signalled end shows the child died inside its loop; an exit code 1 or 2 would mean
        // opening or a call had failed first.
        ASSERT_TRUE(WIFSIGNALED(status));

        uint32_t error = 0;
        // Each new open must succeed, on the same path, right after the killed client's.
        auto next = platform::open_device_link(service_->socket_path(), error);
        ASSERT_TRUE(next) << "round " << round << ": error " << error;
        EXPECT_STREQ(next->transport(), GetParam());
    }
    EXPECT_TRUE(service_->running());
}

// Names each instance after its parameter, so reports read BothPaths/Channel.X/shm or
// BothPaths/Channel.X/socket.
INSTANTIATE_TEST_SUITE_P(BothPaths, Channel, ::testing::Values("shm", "socket"),
                         [](const auto& info) { return std::string(info.param); });

// A client that takes the region and doorbell at the hello and then writes
// whatever it likes into the request slot.
class RawClient {
  public:
    // count_ is the number of descriptors that came with the hello, or -1 when connecting failed;
    // the region is mapped only when exactly two arrived, the region first and the doorbell
    // second.
    explicit RawClient(const std::string& socket_path) {
        socket_ = platform::connect_unix(socket_path);
        uint8_t hello[wire::kHelloSize];
        count_ =
            socket_ < 0 ? -1 : platform::receive_with_fds(socket_, hello, sizeof hello, fds_, 2);
        if (count_ == 2) mapped_ = region_.map(fds_[0]);
    }
    ~RawClient() {
        // Closes only the descriptors actually received; with count_ at -1 nothing is closed.
        for (int i = 0; i < count_; ++i) close(fds_[i]);
        if (socket_ >= 0) close(socket_);
    }
    bool ready() const { return count_ == 2 && mapped_; }
    int region_fd() const { return fds_[0]; }
    shm::Region& region() { return region_; }

    struct Reply {
        uint32_t status, reported, payload_length;
    };
    // Publishes a request record as given (sequence numbers jump about, as a
    // hostile client's may) and waits for the reply to it.
    std::optional<Reply> send(const uint32_t record[4]) {
        // The record is copied before the sequence word is stored, so whoever sees the new number
        // reads the new record. Its words are code, input length, output length and flags.
        std::memcpy(region_.at(shm::kRequestRecordAt), record, 16);
        // Steps of 7 (7, 14, 21, …) keep the numbers from simply counting up by one.
        seq_ += 7;
        region_.word(shm::kRequestSeqAt).store(seq_);
        shm::ring(fds_[1]);
        auto end = Clock::now() + 5s;
        // Polls every 100 µs for the reply sequence to match this request's; after 5 s the reply
        // counts as missing and nullopt is returned.
        while (region_.word(shm::kReplySeqAt).load() != seq_) {
            if (Clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(100us);
        }
        Reply reply;
        // Copies only the first three words of the reply record into Reply.
        std::memcpy(&reply, region_.at(shm::kReplyRecordAt), sizeof reply);
        return reply;
    }

  private:
    int socket_ = -1;
    int fds_[2] = {-1, -1};
    int count_ = -1;
    bool mapped_ = false;
    shm::Region region_;
    uint32_t seq_ = 0;
};

// Each record breaks one rule. "input past the slot" asks for 0xFFFFFFFF input bytes, and "output
// past the slot" asks for slot + 1 output bytes. In "input and sent output past the slot
// together", each length fits alone but 8 + (slot − 4) = slot + 4 does not. "lengths without
// buffers" gives huge lengths with no flags, and its refusal status differs from the other length
// errors.
TEST(HostileRegion, GarbageInTheRequestSlotGetsAnErrorAndTheServiceGoesOn) {
    DriverProcess service({}, false);
    RawClient client(service.socket_path());
    ASSERT_TRUE(client.ready()) << "the hello carries the region and the doorbell";
    const uint32_t both = wire::kHasInput | wire::kHasOutput;
    const uint32_t slot = shm::kSlotCapacity;
    struct Case {
        const char* what;
        uint32_t record[4];
        uint32_t status;
    };
    const Case cases[] = {
        {"unknown flags", {IOCTL_TALVOR_IN, 16, 16, 0xFF}, nt::STATUS_INVALID_PARAMETER},
        {"input past the slot",
         {IOCTL_TALVOR_IN, 0xFFFFFFFF, 16, both},
         nt::STATUS_INVALID_PARAMETER},
        {"output past the slot",
         {IOCTL_TALVOR_INSW, 4, slot + 1, both},
         nt::STATUS_INVALID_PARAMETER},
        {"input and sent output past the slot together",
         {IOCTL_TALVOR_OUTSW, 8, slot - 4, both},
         nt::STATUS_INVALID_PARAMETER},
        {"lengths without buffers",
         {IOCTL_TALVOR_GET_BASE, 0xFFFFFFFF, 0xFFFFFFFF, 0},
         nt::STATUS_INVALID_USER_BUFFER},
        {"unknown code", {0xDEADBEEF, 16, 16, both}, nt::STATUS_INVALID_DEVICE_REQUEST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto reply = client.send(c.record);
        ASSERT_TRUE(reply) << "no reply";
        EXPECT_EQ(reply->status, c.status);
        // Every refusal must report nothing and carry no payload.
        EXPECT_EQ(reply->reported, 0u);
        EXPECT_EQ(reply->payload_length, 0u);
    }
    // No input and 16 output bytes with only kHasOutput, the same request a well-behaved client
    // would send.
    const uint32_t get_base[4] = {IOCTL_TALVOR_GET_BASE, 0, 16, wire::kHasOutput};
    auto reply = client.send(get_base);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, nt::STATUS_SUCCESS) << "the path still serves";
    EXPECT_EQ(reply->payload_length, 16u);
    EXPECT_TRUE(service.running());
}

TEST(HostileRegion, TheClientCannotShrinkTheRegionUnderTheService) {
    DriverProcess service({}, false);
    RawClient client(service.socket_path());
    ASSERT_TRUE(client.ready());
    // Both shrinking to 0 and growing to twice kRegionSize must fail through the client's
    // descriptor, and the service must still serve a request afterwards.
    EXPECT_NE(ftruncate(client.region_fd(), 0), 0);
    EXPECT_NE(ftruncate(client.region_fd(), static_cast<off_t>(shm::kRegionSize) * 2), 0);
    const uint32_t get_base[4] = {IOCTL_TALVOR_GET_BASE, 0, 16, wire::kHasOutput};
    auto reply = client.send(get_base);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, nt::STATUS_SUCCESS);
    EXPECT_TRUE(service.running());
}

TEST(HostileRegion, AClientThatNeverTakesItsWakeUpsCannotStallTheService) {
    DriverProcess service({}, false);
    RawClient client(service.socket_path());
    ASSERT_TRUE(client.ready());
    // Asleep as far as the service can tell, so every reply rings, and its
    // end of the doorbell never read, so the doorbell fills up.
    client.region().word(shm::kClientAsleepAt).store(1);
    const uint32_t get_base[4] = {IOCTL_TALVOR_GET_BASE, 0, 16, wire::kHasOutput};
    // 3000 requests are meant to ring well past what the doorbell can hold unread; each must still
    // be answered.
    for (int i = 0; i < 3000; ++i) {
        auto reply = client.send(get_base);
        ASSERT_TRUE(reply) << "request " << i << " not answered";
        ASSERT_EQ(reply->status, nt::STATUS_SUCCESS);
    }
    auto start = Clock::now();
    // stop must return 0 within 3 s, so a full doorbell has not left the service stuck.
    EXPECT_EQ(service.stop(), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 3.0)
        << "the service stops at once";
}

}  // namespace
}  // namespace talvor::driver
