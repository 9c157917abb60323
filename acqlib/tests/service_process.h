#pragma once
// Runs the service with the A/D board model (zelkan_service: talvord's
// options plus --board-description FILE) on a private device directory and
// points this process's board control at it: TALVOR_DEVICE_DIR set, the port
// mirrors cleared, the channel open. The destructor closes the channel and
// ends the service.
#include <sys/types.h>

#include <string>
#include <vector>

namespace talvor::zelkan::testing {

class ServiceProcess {
  public:
    explicit ServiceProcess(const std::vector<std::string>& args);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    const std::string& dir() const { return dir_; }
    // False when the service did not come up (its standard error is in
    // dir()/service.err).
    bool started() const { return started_; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace talvor::zelkan::testing
