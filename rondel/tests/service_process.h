#pragma once
// talvord with the modelled TALVOR and ZELKAN boards, on a private device
// directory that child processes reach through TALVOR_DEVICE_DIR.
#include <memory>
#include <string>
#include <vector>

#include "testsupport/driver_process.h"

namespace talvor::rondel::testing {

class ServiceProcess {
  public:
    // `args` are extra talvord options, e.g. {"--speed", "2"}; a non-empty
    // `board_description` is the A/D board's description text.
    ServiceProcess(const std::vector<std::string>& args, const std::string& board_description);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool started() const { return driver_ != nullptr; }
    const std::string& dir() const { return dir_; }
    // The device directory the service serves.
    std::string device_dir() const { return driver_ ? driver_->device_dir() : std::string(); }
    // Kills the service as a crash would (SIGKILL); it is reaped later.
    void Kill();

  private:
    std::string dir_;
    std::unique_ptr<talvor::testing::DriverProcess> driver_;
};

}  // namespace talvor::rondel::testing
