#pragma once
// The rondel program as a child process: in a directory of its own, keys
// written to its standard input, its console captured.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace talvor::rondel::testing {

class RondelProcess {
  public:
    RondelProcess(const std::filesystem::path& dir, const std::string& settings_file);
    ~RondelProcess();

    void SendKeys(const std::string& keys);
    // Waits for the exit; its status, or -1 after a timeout (the child is
    // then killed) or an abnormal end.
    int Wait(std::chrono::milliseconds timeout);
    std::string Console() const;

  private:
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    std::filesystem::path console_path_;
};

// Polls `condition` until it holds or the timeout passes.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

}  // namespace talvor::rondel::testing
