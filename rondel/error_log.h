#pragma once
// Run-time errors: appended to RONDEL.ERR with date and time, and printed.

#include <ctime>
#include <functional>
#include <ostream>
#include <string>

namespace talvor::rondel {

inline constexpr char kErrorLogFile[] = "RONDEL.ERR";

class ErrorLog {
  public:
    // `now` gives the time stamped on each entry (tests fix it).
    explicit ErrorLog(
        std::ostream& console, std::string path = kErrorLogFile,
        std::function<std::time_t()> now = [] { return std::time(nullptr); });

    // Logs and prints one error. The log is opened and closed per error; when
    // it cannot be written the error is still printed.
    void Error(const std::string& message);

  private:
    std::ostream& console_;
    std::string path_;
    std::function<std::time_t()> now_;
};

}  // namespace talvor::rondel
