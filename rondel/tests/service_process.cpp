/*
 * Starts the test service in a new temporary directory made by mkdtemp. A non-empty board
 * description is written there as board.txt and passed with --zelkan after the caller's arguments.
 * On success the environment points child processes at the service's device directory and drops
 * TALVOR_BASEIO and TALVOR_BASESEL. Any failure leaves driver_ null, which started() reports, and
 * the destructor releases the driver before deleting the directory.
 */
#include "rondel/tests/service_process.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "rondel/tests/temp_dir.h"

namespace talvor::rondel::testing {

ServiceProcess::ServiceProcess(const std::vector<std::string>& args,
                               const std::string& board_description) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rondel-svc-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::vector<std::string> service_args = args;
    if (!board_description.empty()) {
        WriteText(dir_ + "/board.txt", board_description);
        service_args.push_back("--zelkan");
        service_args.push_back(dir_ + "/board.txt");
    }
    try {
        driver_ = std::make_unique<talvor::testing::DriverProcess>(service_args, false);
    } catch (const std::exception&) {
        return;  // started() says so
    }
    // rondel, a child process, is the device's one user.
    ::setenv("TALVOR_DEVICE_DIR", driver_->device_dir().c_str(), 1);
    ::unsetenv("TALVOR_BASEIO");
    ::unsetenv("TALVOR_BASESEL");
}

void ServiceProcess::Kill() {
    if (driver_ && driver_->pid() > 0) ::kill(driver_->pid(), SIGKILL);
}

ServiceProcess::~ServiceProcess() {
    driver_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace talvor::rondel::testing
