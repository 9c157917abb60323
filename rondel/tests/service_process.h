#pragma once
// The board service with the modelled TALVOR and ZELKAN boards, on a
// private device directory that child processes reach through
// TALVOR_DEVICE_DIR.

#include <sys/types.h>

#include <string>
#include <vector>

namespace talvor::rondel::testing {

class ServiceProcess {
  public:
    // `args` are extra service options, e.g. {"--speed", "2"}; a non-empty
    // `board_description` is the A/D board's description text.
    ServiceProcess(const std::vector<std::string>& args, const std::string& board_description);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool started() const { return started_; }
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    pid_t pid_ = -1;
    bool started_ = false;
};

}  // namespace talvor::rondel::testing
