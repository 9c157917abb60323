/*
 * Runs a program as a child process, with standard input from /dev/null and its output and errors
 * in one temporary file, then waits for it or kills it. The constructor builds argv and the
 * environment, then forks; in the child it switches to the given group and user before execve. A
 * failed switch exits with 126 and a failed exec with 127. Wait polls waitpid through WaitFor, and
 * the destructor kills and reaps a child still running and deletes the file.
 */
#include "acqlib/tests/child_program.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace talvor::testing {

ChildProgram::ChildProgram(const std::string& path, const std::vector<std::string>& args,
                           const ChildOptions& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "child-out-XXXXXX").string();
    // If no temporary file can be made, pid_ stays -1 and Wait returns -1 at once.
    const int out = ::mkstemp(pattern.data());
    if (out < 0) return;
    output_path_ = pattern;
    std::vector<std::string> argv_text = {path};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // The environment: ours, with the settings given replacing their names.
    std::vector<std::string> env_text = options.env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // A given "NAME=value" setting drops the inherited entry of that name; the given settings
        // come first in the list.
        for (const std::string& setting : options.env) {
            replaced = replaced || setting.substr(0, setting.find('=')) == name;
        }
        if (!replaced) env_text.push_back(entry);
    }
    // Everything the child needs is built before the fork.
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // Another user gets none of our supplementary groups.
        if (options.uid >= 0 && ::setgroups(0, nullptr) != 0) ::_exit(126);
        // The group is set before the user, because once setuid gives up root the group can no
        // longer be changed.
        if (options.gid >= 0 && ::setgid(static_cast<gid_t>(options.gid)) != 0) ::_exit(126);
        if (options.uid >= 0 && ::setuid(static_cast<uid_t>(options.uid)) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
}

ChildProgram::~ChildProgram() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!output_path_.empty()) ::unlink(output_path_.c_str());
}

int ChildProgram::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout)) return -1;
    // Cleared so the destructor does not signal a pid that is already reaped and may have been
    // reused.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ChildProgram::Output() const {
    std::ifstream in(output_path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace talvor::testing
