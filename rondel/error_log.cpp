/*
 * Appends each error to the log file at `path_`, stamped with the local date and time from the
 * injected clock, then prints it to the console stream and flushes.
 */
#include "rondel/error_log.h"

#include <cstdio>

#include "rondel/text_format.h"

namespace talvor::rondel {

ErrorLog::ErrorLog(std::ostream& console, std::string path, std::function<std::time_t()> now)
    : console_(console), path_(std::move(path)), now_(std::move(now)) {}

void ErrorLog::Error(const std::string& message) {
    const std::time_t t = now_();
    std::tm local{};
    localtime_r(&t, &local);
    char date[32];
    char time[32];
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    // The log is opened in append mode on each call, so earlier entries stay; if the open fails,
    // only the file line is skipped.
    if (FILE* f = std::fopen(path_.c_str(), "a")) {
        std::fputs(Format("[%s] [%s] : %s\n", date, time, message.c_str()).c_str(), f);
        std::fclose(f);
    }
    console_ << "ERROR[rondel]: " << message << "\n" << std::flush;
}

}  // namespace talvor::rondel
