/*
 * Starts a private talvord before each test and stops it after, resets this process's board
 * control on both sides of that, and filters the port log down to register writes.
 */
#include "testsupport/driver_fixture.h"

#include <cstdlib>

#include "talvor.h"

namespace talvor::testing {

void reset_board_control() {
    TALVOR_Close();
    TALVOR_BaseIo = 0;
    TALVOR_BaseSel = 0;
}

void DriverTest::SetUp() {
    reset_board_control();
    unsetenv("TALVOR_BASEIO");
    unsetenv("TALVOR_BASESEL");
    driver_ = std::make_unique<DriverProcess>(driver_args(), with_port_log());
    setenv("TALVOR_DEVICE_DIR", driver_->device_dir().c_str(), 1);
}

void DriverTest::TearDown() {
    reset_board_control();
    driver_.reset();
}

std::vector<std::string> DriverTest::port_writes() const {
    std::vector<std::string> writes;
    for (const auto& line : port_log()) {
        // An rfind at position 0 tests the prefix, so only lines starting with "out" are kept.
        if (line.rfind("out", 0) == 0) writes.push_back(line);
    }
    return writes;
}

}  // namespace talvor::testing
