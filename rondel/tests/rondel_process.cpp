/*
 * Runs the rondel binary at RONDEL_PATH as a child process. Its standard input comes from a pipe
 * and its stdout and stderr go to console.txt in `dir`. The parent keeps the pipe's write end for
 * SendKeys, polls for the child's exit in Wait, and reads the captured output with Console. The
 * destructor closes the pipe, then kills and reaps the child unless Wait has already reaped it.
 */
#include "rondel/tests/rondel_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "rondel/tests/temp_dir.h"

namespace talvor::rondel::testing {

RondelProcess::RondelProcess(const std::filesystem::path& dir, const std::string& settings_file)
    : console_path_(dir / "console.txt") {
    int pipe_fds[2];
    // If the pipe fails, pid_ and stdin_fd_ stay -1, so SendKeys does nothing and Wait returns -1.
    if (::pipe(pipe_fds) != 0) return;
    const std::string console = console_path_.string();
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(pipe_fds[0], STDIN_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        // The console file is opened before the chdir, so a relative `dir` is resolved against the
        // test's own directory.
        const int out = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // Exit status 126 means the chdir failed and 127 means the exec failed; Wait reports
        // either one.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execl(RONDEL_PATH, "rondel", settings_file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe_fds[0]);
    // With SIGPIPE ignored, writing keys after the child has exited fails quietly instead of
    // ending the test process.
    stdin_fd_ = pipe_fds[1];
    ::signal(SIGPIPE, SIG_IGN);
}

RondelProcess::~RondelProcess() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void RondelProcess::SendKeys(const std::string& keys) {
    if (stdin_fd_ >= 0) (void)!::write(stdin_fd_, keys.data(), keys.size());
}

int RondelProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    int status = 0;
    const bool ended =
        WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout);
    // After a timeout pid_ is kept, so the destructor kills and reaps the child.
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RondelProcess::Console() const {
    return ReadText(console_path_.string());
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // The condition is checked before the clock, so it runs at least once even with a zero
        // timeout; polls come every 10 ms.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace talvor::rondel::testing
