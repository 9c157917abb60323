// The channel and the port pair, against a running talvord.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/win32_device.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"

namespace {

using talvor::testing::DriverTest;

class ChannelTest : public DriverTest {};

// A second open must reuse the handle and a second close must succeed; once closed, requests
// return 0 without reaching the driver.
TEST_F(ChannelTest, OpenTwiceKeepsOneHandleAndCloseIsIdempotent) {
    EXPECT_EQ(TALVOR_Open(), 1);
    EXPECT_EQ(TALVOR_Open(), 1);  // a second real open would be refused by the device
    EXPECT_EQ(TALVOR_Pcr() & 0xFFFF, 0);
    EXPECT_EQ(TALVOR_Close(), 1);
    EXPECT_EQ(TALVOR_Close(), 1);
    EXPECT_EQ(TALVOR_SetPir(1), 0) << "closed channel: no request";
    EXPECT_EQ(DevIoReadWrite(IOCTL_TALVOR_GET_BASE, nullptr, 0, nullptr, 0), 0);
}

TEST_F(ChannelTest, DeviceIsExclusiveAcrossProcesses) {
    ASSERT_EQ(TALVOR_Open(), 1);
    // The child clears the library state it inherited so its open makes a real attempt; exit
    // status 0 means that open failed with error 5.
    pid_t child = fork();
    if (child == 0) {
        talvor::testing::reset_board_control();
        int opened = TALVOR_Open();
        _exit(opened == 0 && talvor::win32::GetLastError() == 5 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second open must fail with 5";
    EXPECT_EQ(TALVOR_Close(), 1);
    // Once closed, another process gets the device.
    child = fork();
    if (child == 0) {
        talvor::testing::reset_board_control();
        _exit(TALVOR_Open() == 1 && TALVOR_Init() == 1 ? 0 : 1);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(ChannelTest, FailedOpenLeavesTheChannelClosedAndRetries) {
    // Pointing the device directory elsewhere makes the open fail; Halt and Init then return 0
    // because no request can be made.
    setenv("TALVOR_DEVICE_DIR", "/nonexistent-talvor-dir/x", 1);
    EXPECT_EQ(TALVOR_Open(), 0);
    EXPECT_EQ(TALVOR_Halt(), 0);
    EXPECT_EQ(TALVOR_Init(), 0);
    setenv("TALVOR_DEVICE_DIR", driver_->device_dir().c_str(), 1);
    EXPECT_EQ(TALVOR_Open(), 1) << "the next open tries the device again";
}

// While closed, SetBaseIo only stores the port and returns it; the driver keeps 0x280 until
// SetBaseIo runs on an open channel and sends the whole pair.
TEST_F(ChannelTest, SetBaseIoSendsThePairOnlyWhenOpen) {
    TALVOR_BaseSel = 0x2A0;
    EXPECT_EQ(TALVOR_SetBaseIo(0x300), 0x300) << "closed: the port itself";
    ASSERT_EQ(TALVOR_Open(), 1);
    EXPECT_EQ(TALVOR_GetBaseIo(), 0x280) << "nothing was sent while closed";
    EXPECT_EQ(TALVOR_SetBaseIo(0x300), 1);
    // Zeroing both mirrors shows that a single Get refreshes both from the driver.
    TALVOR_BaseIo = TALVOR_BaseSel = 0;
    EXPECT_EQ(TALVOR_GetBaseSel(), 0x2A0);
    EXPECT_EQ(TALVOR_BaseIo, 0x300) << "GetBaseSel refreshes BaseIo as well";
    EXPECT_EQ(TALVOR_SetBaseSel(0x2C0), 1);
    EXPECT_EQ(TALVOR_GetBaseSel(), 0x2C0);
    TALVOR_Close();
    EXPECT_EQ(TALVOR_GetBaseIo(), 0x300) << "closed: the remembered value";
}

// With no port variables set, Init takes the defaults 0x280 and 0x2A0 and leaves PCR at the
// operating value 0x21A.
TEST_F(ChannelTest, InitTakesDefaultsThenTheDriversPair) {
    ASSERT_EQ(TALVOR_Init(), 1);
    EXPECT_EQ(TALVOR_BaseIo, 0x280);
    EXPECT_EQ(TALVOR_BaseSel, 0x2A0);
    EXPECT_EQ(TALVOR_Pcr() & 0xFFFF, 0x21A);
}

// This driver starts with other ports, so the pair it reports differs from the library defaults.
class ChannelOtherPortsTest : public DriverTest {
  protected:
    std::vector<std::string> driver_args() const override {
        return {"--base-io", "300", "--board-io", "300"};
    }
};

// Init's GetBaseIo replaces the environment's 0x2C0 with the driver's 0x300.
TEST_F(ChannelOtherPortsTest, InitEnvironmentIsReplacedByTheDriversPair) {
    setenv("TALVOR_BASEIO", "2C0", 1);
    ASSERT_EQ(TALVOR_Init(), 1);
    EXPECT_EQ(TALVOR_BaseIo, 0x300) << "the driver's pair wins over the environment";
    unsetenv("TALVOR_BASEIO");
}

TEST_F(ChannelOtherPortsTest, InitFailsWhereNoBoardAnswers) {
    ASSERT_EQ(TALVOR_Open(), 1);
    ASSERT_EQ(TALVOR_SetBaseIo(0x280), 1);
    // With the pair moved to 0x280, Init's PCR read returns -1, so the mask check fails.
    EXPECT_EQ(TALVOR_Init(), 0) << "the board sits at 0x300";
    EXPECT_EQ(TALVOR_Pcr(), -1) << "an empty bus reads 0xFFFF";
    ASSERT_EQ(TALVOR_SetBaseIo(0x300), 1);
    EXPECT_EQ(TALVOR_Init(), 1);
}

class FloatingBusTest : public DriverTest {
  protected:
    // A backend where every read behaves like an empty bus.
    std::vector<std::string> driver_args() const override { return {"--backend", "floating"}; }
};

TEST_F(FloatingBusTest, InitFailsWithNoBoard) {
    EXPECT_EQ(TALVOR_Init(), 0);
    EXPECT_EQ(TALVOR_Pir(), -1);
}

}  // namespace
