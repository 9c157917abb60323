// The board lost and found again: a service that was not there at start-up
// or that restarted is used by the next command, without a restart of the
// monitor.
#include <functional>
#include <memory>

#include "monitor/monitor.h"
#include "monitor/tests/monitor_fixture.h"
#include "talvor.h"

namespace talvor::monitor::testing {
namespace {

// Where the script holds this byte, the test's action runs (between two
// keys, as a user would restart the service between two commands).
const std::string kAction(1, '\x02');

class ActingConsole : public console::MemoryConsole {
  public:
    ActingConsole(std::string script, std::function<void()> action)
        : MemoryConsole(std::move(script)), action_(std::move(action)) {}
    int get_key() override {
        int key = MemoryConsole::get_key();
        while (key == kAction[0]) {
            action_();
            key = MemoryConsole::get_key();
        }
        return key;
    }

  private:
    std::function<void()> action_;
};

class BoardLinkTest : public MonitorTest {
  protected:
    // Runs varnel with the action at each kAction.
    int run_acting(const std::string& keys, std::function<void()> action) {
        acting_ = std::make_unique<ActingConsole>(keys, std::move(action));
        return run_monitor(*acting_, {});
    }
    std::unique_ptr<ActingConsole> acting_;
};

TEST_F(BoardLinkTest, AServiceStartedAfterTheWarningIsUsedByTheNextCommand) {
    talvor::testing::reset_board_control();
    const std::string real = std::getenv("TALVOR_DEVICE_DIR");
    const std::string later = dir_ + "/later";
    setenv("TALVOR_DEVICE_DIR", later.c_str(), 1);
    std::unique_ptr<talvor::testing::DriverProcess> service;
    std::string keys = "x";  // answers the warning
    keys += cmd("d 100") + kAction + cmd("e 100") + "BEEF" + kEnter + kEnter;
    const int status = run_acting(keys, [&] {
        service = std::make_unique<talvor::testing::DriverProcess>(std::vector<std::string>{},
                                                                   false, later);
    });
    setenv("TALVOR_DEVICE_DIR", real.c_str(), 1);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(service);
    EXPECT_NE(acting_->snapshot_with(1, "000100: (not readable)"), nullptr)
        << "no board before the service started";
    EXPECT_EQ(acting_->snapshots().back().text(1, 0, 29), "             000100: 0000BEEF")
        << "the entry reached the board the service serves";
    // The monitor's channel is the one open in this process: read back through it.
    uint32_t word = 0;
    ASSERT_EQ(TALVOR_Get(0x100, &word, 4), 1);
    EXPECT_EQ(word, 0xBEEFu);
    talvor::testing::reset_board_control();
}

TEST_F(BoardLinkTest, ARestartedServiceIsOpenedAgainAndTheRunStateReset) {
    put_words(0x100, {0x12345678});
    const std::string device_dir = driver_->device_dir();
    // Stopped at a breakpoint, then the service goes away and comes back.
    const int status = run_acting(cmd("g 200") + cmd("d 100") + kAction + cmd("d 100"), [&] {
        driver_.reset();  // stops it and removes its directory
        driver_ = std::make_unique<talvor::testing::DriverProcess>(std::vector<std::string>{}, true,
                                                                   device_dir);
    });
    ASSERT_EQ(status, 0);
    EXPECT_NE(acting_->snapshot_with(1, "000100: 12345678"), nullptr);
    const console::Screen& last = acting_->snapshots().back();
    EXPECT_EQ(last.text(1, 0, 29), "             000100: 00000000")
        << "the fresh board's memory, not \"(not readable)\"";
    EXPECT_EQ(last.text(38, 47), "CAU(****) DAU(****) (0x000000)   ")
        << "the stop was on the old board: reset now";
}

}  // namespace
}  // namespace talvor::monitor::testing
