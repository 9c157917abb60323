#pragma once
// Runs the service with the A/D board model on a private device directory
// and points this process's board control at it.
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
    bool started() const { return started_; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace talvor::zelkan::testing
