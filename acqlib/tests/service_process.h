#pragma once
// Runs talvord (its A/D board model on the DSP's serial port) on a private
// device directory and points this process's board control at it:
// TALVOR_DEVICE_DIR set, the port mirrors cleared, the channel open. The
// destructor closes the channel and ends the service.
#include <memory>
#include <string>
#include <vector>

#include "testsupport/driver_process.h"

namespace talvor::zelkan::testing {

class ServiceProcess {
  public:
    // args: talvord options, for example {"--speed", "4", "--zelkan", file}.
    explicit ServiceProcess(const std::vector<std::string>& args);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    const std::string& dir() const { return driver_->device_dir(); }
    // False when the service did not come up or the channel did not open.
    bool started() const { return started_; }

  private:
    std::unique_ptr<talvor::testing::DriverProcess> driver_;
    bool started_ = false;
};

}  // namespace talvor::zelkan::testing
