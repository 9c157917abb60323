#pragma once
// A program of the kit run as a child process, its standard output and
// error captured in one file, for tests of the command-line tools.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace talvor::testing {

struct ChildOptions {
    // Extra environment settings, "NAME=value".
    std::vector<std::string> env;
    // Run as this user and group instead (needs root); -1 keeps ours.
    int uid = -1;
    int gid = -1;
};

class ChildProgram {
  public:
    ChildProgram(const std::string& path, const std::vector<std::string>& args,
                 const ChildOptions& options = {});
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    // The exit status, or -1 after a timeout (the child is then killed) or
    // an abnormal end.
    int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
    // Everything it wrote so far.
    std::string Output() const;

  private:
    pid_t pid_ = -1;
    std::string output_path_;
};

// Polls `condition` until it holds or the timeout passes.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace talvor::testing
