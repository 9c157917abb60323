// The request protocol seen from a client: raw requests, refusals, and a
// service that outlives misbehaving clients.
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/socket_io.h"
#include "platform/win32_device.h"
#include "platform/wire.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"

namespace {

// Adds nothing to DriverTest; the tests below use its driver_, its port log, and the TALVOR_ and
// DevIoReadWrite calls made against that driver.
class ProtocolTest : public talvor::testing::DriverTest {};

// Each refused call must return 0 and leave the error that the following GetLastError reads, so
// every check pairs one request with the error it must set.
TEST_F(ProtocolTest, RefusedRequestsSetTheWin32Error) {
    ASSERT_EQ(TALVOR_Open(), 1);
    using talvor::win32::GetLastError;
    TalvorRegRequest record{};
    record.offset = TALVOR_PCR;
    EXPECT_EQ(DevIoReadWrite(0xB26EA420, &record, sizeof record, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), 1u) << "unknown code";
    EXPECT_EQ(DevIoReadWrite(IOCTL_TALVOR_IN, nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), 1784u) << "no buffers";
    record.offset = 40;
    EXPECT_EQ(DevIoReadWrite(IOCTL_TALVOR_OUT, &record, sizeof record, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), 87u) << "register outside the window";
    // offset still holds 40 here, yet the short-record error is the one expected, so the length
    // must be judged before the register.
    EXPECT_EQ(DevIoReadWrite(IOCTL_TALVOR_OUT, &record, 8, nullptr, 0), 0);
    EXPECT_EQ(GetLastError(), 122u) << "short record";
    EXPECT_TRUE(port_log().empty()) << "no refused request touches a port";
}

TEST_F(ProtocolTest, GetBaseRightAfterSetBaseReturnsThePair) {
    ASSERT_EQ(TALVOR_Open(), 1);
    // The third member is left zeroed; only the two bases are compared on the way back.
    TalvorBasePair pair{0xDEAD, 0xBEEF, {}};
    ASSERT_EQ(DevIoReadWrite(IOCTL_TALVOR_SET_BASE, &pair, sizeof pair, nullptr, 0), 1);
    TalvorBasePair reply{};
    ASSERT_EQ(DevIoReadWrite(IOCTL_TALVOR_GET_BASE, nullptr, 0, &reply, sizeof reply), 1);
    EXPECT_EQ(reply.base_io, 0xDEADu);
    EXPECT_EQ(reply.base_sel, 0xBEEFu);
}

// A client that dies halfway through a block write must cost the service
// nothing but that connection.
TEST_F(ProtocolTest, ServiceSurvivesAClientKilledMidRequest) {
    // The child writes one byte to this pipe only after its partial request is sent, so the kill
    // below cannot land before the service is mid-read.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        // Reads the 8 bytes the service sends first, as the garbage test does, before writing
        // anything.
        int fd = talvor::platform::connect_unix(driver_->socket_path());
        uint8_t hello[8];
        talvor::platform::read_all(fd, hello, sizeof hello);
        talvor::wire::RequestHeader header{IOCTL_TALVOR_OUTSW, 4, 1 << 20, 3};
        uint8_t head[talvor::wire::kRequestHeaderSize];
        talvor::wire::encode_request(header, head);
        talvor::platform::write_all(fd, head, sizeof head);
        uint8_t part[1000] = {};
        talvor::platform::write_all(fd, part, sizeof part);  // far less than announced
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
        // Waits here until SIGKILL; _exit keeps the child from running exit handlers inherited
        // from the test process.
        pause();
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);

    ASSERT_EQ(TALVOR_Init(), 1) << "the next client is served";
    EXPECT_TRUE(driver_->running());
}

TEST_F(ProtocolTest, ServiceSurvivesGarbage) {
    int fd = talvor::platform::connect_unix(driver_->socket_path());
    ASSERT_GE(fd, 0);
    uint8_t hello[8];
    ASSERT_TRUE(talvor::platform::read_all(fd, hello, sizeof hello));
    const char garbage[] = "this is not a request frame at all";
    talvor::platform::write_all(fd, garbage, sizeof garbage);
    char reply;
    // The service hangs up (a reset, when our unread garbage is still queued).
    EXPECT_LE(recv(fd, &reply, 1, 0), 0);
    close(fd);
    EXPECT_EQ(TALVOR_Init(), 1);
}

TEST_F(ProtocolTest, StopRemovesTheSocketAndExitsCleanly) {
    std::string socket = driver_->socket_path();
    // The socket file must exist while the service runs and be gone after stop, and a new open
    // must then fail.
    EXPECT_EQ(access(socket.c_str(), F_OK), 0);
    EXPECT_EQ(driver_->stop(), 0);
    EXPECT_NE(access(socket.c_str(), F_OK), 0);
    EXPECT_EQ(TALVOR_Open(), 0);
}

}  // namespace
