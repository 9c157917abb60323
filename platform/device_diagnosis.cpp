/*
 * Explains why the board device cannot be opened, as a DeviceState plus one line of advice.
 * diagnose_device checks the socket path with lstat, then tries to connect, and on success hands
 * the socket to diagnose_connected, which reads the service's hello and sorts its status. Each
 * failure stops at the first step that fails and fills both state and text from that step's errno
 * or status. Only the busy case goes further: clients_of asks the kernel's socket diagnostics
 * which client sockets are connected to the service's path, and holders_of scans /proc for the
 * processes that hold them.
 */
#include "platform/device_diagnosis.h"

#include <dirent.h>
#include <grp.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include "platform/device_path.h"
#include "platform/nt_status.h"
#include "platform/socket_io.h"
#include "platform/wire.h"

namespace talvor::platform {
namespace {

// Each poll in read_hello waits up to this long for the next bytes, so a hello that trickles in
// can take longer in total; the kNoAnswer text divides it by 1000 to print whole seconds.
constexpr int kHelloTimeoutMs = 2000;

// Falls back to the numeric id when the passwd database has no entry, so the message always names
// something.
std::string user_name(uid_t uid) {
    if (const passwd* p = getpwuid(uid)) return p->pw_name;
    return std::to_string(uid);
}

std::string group_name(gid_t gid) {
    if (const group* g = getgrgid(gid)) return g->gr_name;
    return std::to_string(gid);
}

// "mode srw-rw----, owner alice, group talvor", the mode as ls shows it.
std::string ownership(const struct stat& st) {
    // The nine permission letters are taken from the high bit down: bit 0 tests 0400 (owner read)
    // and bit 8 tests 0001. For example, a socket with mode 0660 becomes "srw-rw----".
    std::string mode = S_ISSOCK(st.st_mode) ? "s" : S_ISDIR(st.st_mode) ? "d" : "-";
    const char* letters = "rwxrwxrwx";
    for (int bit = 0; bit < 9; ++bit) {
        mode += (st.st_mode & (0400u >> bit)) != 0 ? letters[bit] : '-';
    }
    return "mode " + mode + ", owner " + user_name(st.st_uid) + ", group " + group_name(st.st_gid);
}

std::string start_hint(const std::string& dir) {
    return "start the service (talvord --device-dir " + dir +
           " &), or set TALVOR_DEVICE_DIR to the directory it serves";
}

// What a user outside the device's group does to join it. Group
// membership is fixed at login, so a user added since must log in again.
std::string join_group_advice(gid_t gid) {
    // Returns nothing when the process already runs with the group, either as its effective gid or
    // among the supplementary groups getgroups reports.
    if (getegid() == gid) return "";
    // getgroups(0, nullptr) returns the count and -1 on failure; clamping at 0 leaves the vector
    // empty, and the membership check is then skipped.
    std::vector<gid_t> mine(static_cast<size_t>(std::max(getgroups(0, nullptr), 0)));
    if (!mine.empty() && getgroups(static_cast<int>(mine.size()), mine.data()) >= 0 &&
        std::find(mine.begin(), mine.end(), gid) != mine.end()) {
        return "";
    }
    const std::string user = user_name(geteuid());
    const std::string name = group_name(gid);
    bool listed = false;
    // Being listed in the group database without having the group in this process means the user
    // was added after login, which calls for different advice than joining the group.
    if (const group* g = getgrgid(gid)) {
        for (char** member = g->gr_mem; member && *member; ++member) listed |= user == *member;
    }
    if (listed) {
        return "; you were added to group " + name +
               " after this session began: log in again (or run newgrp " + name + ")";
    }
    return "; to use the board without sudo, join the group: sudo usermod -aG " + name + " " +
           user + ", then log in again";
}

std::string no_permission(const std::string& what, const std::string& path, const struct stat& st,
                          const std::string& remedy) {
    return "permission denied on " + what + " " + path + " (" + ownership(st) + "): " + remedy;
}

// The service's greeting; nothing when none came in time.
std::optional<uint32_t> read_hello(int fd) {
    // Loops until the whole fixed-size hello is in, since recv on a stream socket may return it in
    // pieces. EINTR from poll or recv is retried; a timeout, an error or the peer closing gives
    // nullopt. decode_hello can still give nullopt for bytes it does not accept.
    uint8_t hello[wire::kHelloSize];
    size_t have = 0;
    while (have < sizeof hello) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, kHelloTimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        const ssize_t n = recv(fd, hello + have, sizeof hello - have, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        have += static_cast<size_t>(n);
    }
    return wire::decode_hello(hello);
}

std::string service_pid(int fd) {
    ucred cred{};
    socklen_t length = sizeof cred;
    // SO_PEERCRED reports the pid of the process on the listening side; when it cannot be had, the
    // empty result leaves the message text without the pid note.
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.pid <= 0) return {};
    return " (service pid " + std::to_string(cred.pid) + ")";
}

// NLMSG_OK, without the macro's comparison of an unsigned length with an int.
bool NetlinkMessageFits(const nlmsghdr* h, int left) {
    // left is checked before nlmsg_len is read, so a header that would run past the received bytes
    // is never touched.
    return left >= static_cast<int>(sizeof(nlmsghdr)) && h->nlmsg_len >= sizeof(nlmsghdr) &&
           h->nlmsg_len <= static_cast<unsigned>(left);
}

// The inodes of the client sockets connected to the service's socket at
// `path`: the kernel's socket diagnostics list the service's side of each
// connection under the path, with its peer. Empty when they cannot be had.
std::set<ino_t> clients_of(const std::string& path) {
    std::set<ino_t> clients;
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return clients;
    struct {
        nlmsghdr header;
        unix_diag_req request;
    } query{};
    // A single dump request for all AF_UNIX sockets; the kernel may answer with several datagrams,
    // which are read until NLMSG_DONE or NLMSG_ERROR.
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    query.request.sdiag_family = AF_UNIX;
    query.request.udiag_states = 1u << 1;  // connected
    query.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER;
    // The one-second receive timeout keeps recv from blocking forever when the kernel sends
    // nothing more; any recv result of zero or less ends the loop with whatever clients were
    // collected.
    timeval timeout{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (send(fd, &query, sizeof query, 0) != static_cast<ssize_t>(sizeof query)) {
        close(fd);
        return clients;
    }
    std::vector<char> buffer(32768);
    for (bool done = false; !done;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) break;
        int left = static_cast<int>(n);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer.data()); NetlinkMessageFits(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto* message = static_cast<const unix_diag_msg*>(NLMSG_DATA(h));
            // The attributes follow the unix_diag_msg inside this message; their length is what
            // nlmsg_len leaves after the netlink header and the fixed message.
            int attributes_left = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            std::string name;
            std::optional<uint32_t> peer;
            for (auto* a = reinterpret_cast<const rtattr*>(message + 1); RTA_OK(a, attributes_left);
                 a = RTA_NEXT(a, attributes_left)) {
                const auto* data = static_cast<const char*>(RTA_DATA(a));
                const size_t length = RTA_PAYLOAD(a);
                if (a->rta_type == UNIX_DIAG_NAME) {
                    // The name attribute may not be NUL-terminated, so strnlen bounds it by the
                    // payload length.
                    name.assign(data, strnlen(data, length));
                } else if (a->rta_type == UNIX_DIAG_PEER && length >= sizeof(uint32_t)) {
                    uint32_t inode = 0;
                    std::memcpy(&inode, data, sizeof inode);
                    peer = inode;
                }
            }
            // Sockets the service accepted carry the bound path as their name and the client
            // socket as their peer. Matching the name against path and keeping the peer inode
            // therefore yields the clients' sockets, not the service's own.
            if (name == path && peer) clients.insert(*peer);
        }
    }
    close(fd);
    return clients;
}

// "pid 1234 (rondel)" for each process that holds one of `sockets` open,
// leaving out this process; empty when none can be seen.
std::string holders_of(const std::set<ino_t>& sockets) {
    std::string holders;
    if (sockets.empty()) return holders;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return holders;
    const std::string self = std::to_string(getpid());
    while (const dirent* entry = readdir(proc)) {
        const std::string pid = entry->d_name;
        // Only numeric /proc entries are processes. This process is skipped because, while
        // diagnose_connected runs, it holds a connection of its own to the service.
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string fd_dir = "/proc/" + pid + "/fd";
        DIR* fds = opendir(fd_dir.c_str());
        // The fd directories of processes this user may not inspect cannot be opened and are
        // passed over, so the list can miss holders.
        if (fds == nullptr) continue;
        bool holds = false;
        while (const dirent* fd = readdir(fds)) {
            char target[64];
            const std::string link = fd_dir + "/" + fd->d_name;
            // readlink does not NUL-terminate, so one byte is kept free for the terminator. Socket
            // links read as "socket:[inode]", which sscanf parses; other targets do not match.
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            unsigned long inode = 0;
            if (std::sscanf(target, "socket:[%lu]", &inode) == 1 &&
                sockets.count(static_cast<ino_t>(inode)) != 0) {
                holds = true;
                break;
            }
        }
        closedir(fds);
        if (!holds) continue;
        std::string command;
        // comm holds the command name on one line; if it cannot be read, the holder is listed by
        // pid alone.
        std::getline(std::ifstream("/proc/" + pid + "/comm"), command);
        holders += (holders.empty() ? "" : ", ") + ("pid " + pid) +
                   (command.empty() ? "" : " (" + command + ")");
    }
    closedir(proc);
    return holders;
}

DeviceDiagnosis diagnose_connected(int fd, DeviceDiagnosis d) {
    // The pid is fetched before the hello so that it can go into the no-answer message as well.
    const std::string served = service_pid(fd);
    const std::optional<uint32_t> status = read_hello(fd);
    if (!status) {
        d.state = DeviceState::kNoAnswer;
        d.text = "the service at " + d.socket_path + served +
                 " accepted the connection but did not answer within " +
                 std::to_string(kHelloTimeoutMs / 1000) + " s: restart it";
    } else if (*status == nt::STATUS_SUCCESS) {
        d.state = DeviceState::kAvailable;
        d.text = "the device " + d.socket_path + served +
                 " is free now (it was in use or starting a moment ago): try again";
    } else if (nt::win32_error_from_status(*status) == nt::ERROR_ACCESS_DENIED) {
        // The service does not say which client holds the device; the
        // kernel's view of its connections may.
        d.state = DeviceState::kBusy;
        const std::string holders = holders_of(clients_of(d.socket_path));
        d.text = "the device " + d.socket_path + served + " is held by " +
                 (holders.empty() ? "another program" : holders) +
                 " (only one program at a time can use the board): end that program and try "
                 "again";
    } else {
        // Any other status is reported with the Win32 error it converts to, so the user can look
        // it up.
        d.state = DeviceState::kUnreachable;
        d.text = "the service at " + d.socket_path + " refused the device (Win32 error " +
                 std::to_string(nt::win32_error_from_status(*status)) + ")";
    }
    return d;
}

}  // namespace

DeviceDiagnosis diagnose_device(std::string_view name) {
    DeviceDiagnosis d;
    const std::string dir = device_directory();
    // The path is built directly from the directory and the name, with no check of the name's
    // characters.
    d.socket_path = dir + "/" + std::string(name);
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the socket's place fails the S_ISSOCK
    // check below and is reported as not a socket.
    if (lstat(d.socket_path.c_str(), &st) != 0) {
        struct stat dir_st {};
        // EACCES from lstat means the directory cannot be searched, so the directory's own mode
        // and owner are shown. If even stat on the directory fails, the case falls through to the
        // errno tests below.
        if (errno == EACCES && stat(dir.c_str(), &dir_st) == 0) {
            d.state = DeviceState::kNoPermission;
            d.text = no_permission(
                "the device directory", dir, dir_st,
                "run as a user who may enter it, or widen its mode (chmod o+x " + dir + ")");
        } else if (errno == ENOENT || errno == ENOTDIR) {
            d.state = DeviceState::kMissing;
            d.text = "no device socket " + d.socket_path + ": no service serves " + dir + "; " +
                     start_hint(dir);
        } else {
            d.state = DeviceState::kUnreachable;
            d.text = "cannot look at " + d.socket_path + ": " + std::strerror(errno);
        }
        return d;
    }
    if (!S_ISSOCK(st.st_mode)) {
        d.state = DeviceState::kNotASocket;
        d.text = d.socket_path + " is not a socket (" + ownership(st) + "): move it away and " +
                 start_hint(dir);
        return d;
    }
    const int fd = connect_unix(d.socket_path);
    if (fd < 0) {
        // Connecting to a Unix socket needs write permission on it. The advice names the owner,
        // and also the group when the group-write bit is set; only in that case is joining the
        // group suggested.
        if (errno == EACCES || errno == EPERM) {
            d.state = DeviceState::kNoPermission;
            const std::string who = (st.st_mode & S_IWGRP) != 0
                                        ? "as " + user_name(st.st_uid) + " or a member of group " +
                                              group_name(st.st_gid)
                                        : "as " + user_name(st.st_uid);
            d.text = no_permission("the device socket", d.socket_path, st,
                                   "opening it needs write access: run " + who +
                                       ", or have the service started with a socket mode or "
                                       "group that admits you");
            if ((st.st_mode & S_IWGRP) != 0) d.text += join_group_advice(st.st_gid);
        } else if (errno == ECONNREFUSED) {
            d.state = DeviceState::kNoService;
            d.text = "nothing serves " + d.socket_path +
                     " (left behind by a service that ended): " + start_hint(dir);
        } else {
            d.state = DeviceState::kUnreachable;
            d.text = "cannot connect to " + d.socket_path + ": " + std::strerror(errno);
        }
        return d;
    }
    // d is moved in and taken back, and the socket is closed only after the hello has been read.
    d = diagnose_connected(fd, std::move(d));
    close(fd);
    return d;
}

std::string describe_request_error(uint32_t win32_error) {
    // Only two error codes get their own wording; every other code is reported by number.
    if (win32_error == nt::ERROR_GEN_FAILURE) {
        return "the channel to the board service was lost (talvord stopped or was killed)";
    }
    if (win32_error == nt::ERROR_INVALID_HANDLE) return "the device channel is not open";
    return "the board service refused a request (Win32 error " + std::to_string(win32_error) + ")";
}

}  // namespace talvor::platform
