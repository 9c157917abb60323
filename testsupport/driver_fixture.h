#pragma once
// GoogleTest fixture: a private talvord per test, TALVOR_DEVICE_DIR pointing
// at it, and this process's board control state reset (channel closed,
// port mirrors 0).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testsupport/driver_process.h"

namespace talvor::testing {

// Closes the channel and zeroes TALVOR_BaseIo and TALVOR_BaseSel.
void reset_board_control();

class DriverTest : public ::testing::Test {
  protected:
    // Extra talvord arguments for this fixture (override to change the board).
    virtual std::vector<std::string> driver_args() const { return {}; }
    // Whether talvord logs every port operation (port_log()). Without it the
    // service publishes the readable registers on the shared-memory path,
    // so register reads there are no requests, as for a user.
    virtual bool with_port_log() const { return true; }
    void SetUp() override;
    void TearDown() override;

    std::vector<std::string> port_log() const { return driver_->port_log(); }
    void clear_port_log() const { driver_->clear_port_log(); }
    // Port log lines that are register writes ("out16 ..."), for sequence checks.
    std::vector<std::string> port_writes() const;

    std::unique_ptr<DriverProcess> driver_;
};

}  // namespace talvor::testing
