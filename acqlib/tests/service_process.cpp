/*
 * Starts the board service on a private device directory and points this process's board control
 * at it before opening the channel. The destructor closes the channel before ending the service.
 */
#include "acqlib/tests/service_process.h"

#include <cstdlib>

#include "talvor.h"

namespace talvor::zelkan::testing {

ServiceProcess::ServiceProcess(const std::vector<std::string>& args)
    : driver_(std::make_unique<talvor::testing::DriverProcess>(args, false)) {
    setenv("TALVOR_DEVICE_DIR", driver_->device_dir().c_str(), 1);
    unsetenv("TALVOR_BASEIO");
    unsetenv("TALVOR_BASESEL");
    TALVOR_Close();
    TALVOR_BaseIo = 0;
    TALVOR_BaseSel = 0;
    started_ = TALVOR_Open() == 1;
}

ServiceProcess::~ServiceProcess() {
    TALVOR_Close();
    driver_.reset();
}

}  // namespace talvor::zelkan::testing
