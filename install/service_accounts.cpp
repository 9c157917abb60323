/*
 * Validates account names and makes sure the service's group and user exist. Missing accounts are
 * created as system accounts by running groupadd or useradd quietly in a child process, falling
 * back to addgroup or adduser. Each ensure function returns 0 on success; otherwise it returns
 * 1314 when not run as root, or 5 when creation fails or the new name still cannot be found, and
 * it fills problem with a message for the user.
 */
#include "install/service_accounts.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <vector>

namespace talvor::install {
namespace {

// Runs a program quietly; true when it exits with status 0.
bool run_quietly(const std::vector<std::string>& args) {
    const char* program = args[0].c_str();
    // A missing or non-executable tool counts as a failure, which lets the callers try the
    // fallback tool.
    if (access(program, X_OK) != 0) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            // The child's output and error streams go to /dev/null while stdin is kept.
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char*> argv;
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program, argv.data());
        // Reached only when execv fails. _exit keeps the child from running the parent's exit
        // handlers or flushing its stdio buffers.
        _exit(127);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool valid_account_name(const std::string& name) {
    if (name.empty() || name.size() > 32) return false;
    // The first character must be lower-case or '_', so "1lab" and "-lab" fail while "lab-1"
    // passes.
    if (!(std::islower(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (!(std::islower(u) || std::isdigit(u) || c == '_' || c == '-')) return false;
    }
    return true;
}

uint32_t ensure_group(const std::string& name, std::string* problem) {
    if (getgrnam(name.c_str()) != nullptr) return 0;
    if (geteuid() != 0) {
        *problem = "the group " + name +
                   " does not exist; create it first (sudo groupadd --system " + name +
                   ") or run hookup as root";
        return 1314;
    }
    if (!run_quietly({"/usr/sbin/groupadd", "--system", name}) &&
        !run_quietly({"/usr/sbin/addgroup", "--system", name})) {
        *problem = "cannot create the group " + name + " (groupadd --system " + name + " failed)";
        return 5;
    }
    // Looked up again because a zero exit status from the tool does not prove the name now
    // resolves.
    if (getgrnam(name.c_str()) == nullptr) {
        *problem = "the group " + name + " was created but cannot be found";
        return 5;
    }
    return 0;
}

uint32_t ensure_user(const std::string& name, std::string* problem) {
    if (getpwnam(name.c_str()) != nullptr) return 0;
    if (geteuid() != 0) {
        *problem = "the user " + name + " does not exist; create it first (sudo useradd --system " +
                   "--no-create-home --shell /usr/sbin/nologin --user-group " + name + ")";
        return 1314;
    }
    if (!run_quietly({"/usr/sbin/useradd", "--system", "--no-create-home", "--home-dir",
                      "/nonexistent", "--shell", "/usr/sbin/nologin", "--user-group", name}) &&
        !run_quietly({"/usr/sbin/adduser", "--system", "--group", "--no-create-home", name})) {
        *problem = "cannot create the user " + name + " (useradd --system " + name + " failed)";
        return 5;
    }
    if (getpwnam(name.c_str()) == nullptr) {
        *problem = "the user " + name + " was created but cannot be found";
        return 5;
    }
    return 0;
}

}  // namespace talvor::install
