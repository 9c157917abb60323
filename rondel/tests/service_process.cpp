#include "rondel/tests/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "rondel/tests/temp_dir.h"
#include "talvor.h"

namespace talvor::rondel::testing {

ServiceProcess::ServiceProcess(const std::vector<std::string>& args,
                               const std::string& board_description) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rondel-svc-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    dir_ = pattern;
    std::vector<std::string> argv_text = {SERVICE_PATH, "--device-dir", dir_};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    if (!board_description.empty()) {
        WriteText(dir_ + "/board.txt", board_description);
        argv_text.push_back("--board-description");
        argv_text.push_back(dir_ + "/board.txt");
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int err = ::open((dir_ + "/service.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) ::dup2(err, 2);
        std::vector<char*> argv;
        for (auto& arg : argv_text) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::setenv("TALVOR_DEVICE_DIR", dir_.c_str(), 1);
    ::unsetenv("TALVOR_BASEIO");
    ::unsetenv("TALVOR_BASESEL");
    // Up once the device opens; closed again at once, since the device takes
    // one user at a time and rondel is the user.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        if (TALVOR_Open()) {
            TALVOR_Close();
            started_ = true;
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
}

}  // namespace talvor::rondel::testing
