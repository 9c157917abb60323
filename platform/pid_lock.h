#pragma once
// A file that names the process holding it: the holder keeps an advisory
// lock on it and its pid inside. The lock dies with the process, so a file
// left by a killed holder is simply taken over.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace talvor::platform {

class PidLock {
  public:
    struct Outcome {
        std::unique_ptr<PidLock> lock;  // set when taken
        pid_t holder = 0;               // held elsewhere: its pid (0 when unknown)
        std::string error;              // neither: why
    };
    static Outcome acquire(const std::string& path);
    // The pid of the live process holding path, or nothing when nobody does.
    static std::optional<pid_t> holder(const std::string& path);

    ~PidLock();  // removes the file, then lets go
    PidLock(const PidLock&) = delete;
    PidLock& operator=(const PidLock&) = delete;

  private:
    PidLock(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

}  // namespace talvor::platform
