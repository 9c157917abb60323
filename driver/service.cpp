#include "driver/service.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/nt_status.h"
#include "platform/socket_io.h"
#include "platform/wire.h"

namespace talvor::driver {
namespace {

// With the shared-memory path's descriptors attached when there is one.
void send_hello(int fd, uint32_t status, SharedChannel* shared = nullptr) {
    uint8_t hello[wire::kHelloSize];
    wire::encode_hello(status, hello);
    // A fresh socket always takes 8 bytes; never wait on a client here.
    if (shared != nullptr) {
        auto fds = shared->client_fds();
        platform::send_with_fds(fd, hello, sizeof hello, fds.data(), fds.size());
        shared->handed_over();
        return;
    }
    [[maybe_unused]] ssize_t sent = send(fd, hello, sizeof hello, MSG_NOSIGNAL | MSG_DONTWAIT);
}

// How long the service keeps answering shared-memory requests back to back
// before it looks at the stop signal and other opens again.
constexpr auto kSharedBurst = std::chrono::milliseconds(2);

int poll_timeout(const Connection* client) {
    if (client == nullptr) return -1;
    auto deadline = client->deadline();
    if (!deadline) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count()) + 1;
}

}  // namespace

Service::~Service() {
    drop_client();
    close_listener();
}

uint32_t Service::open(const SocketPlace& place, std::string* error) {
    socket_path_ = place.directory + "/" + place.name;
    auto taken = platform::PidLock::acquire(socket_path_ + ".pid");
    if (!taken.lock) {
        if (taken.error.empty()) {
            *error = "\\\\.\\" + place.name + " in " + place.directory +
                     " is already served by pid " + std::to_string(taken.holder);
            return nt::STATUS_OBJECT_NAME_COLLISION;
        }
        *error = taken.error;
        return nt::STATUS_UNSUCCESSFUL;
    }
    // A socket here now is a killed service's: ours replaces it.
    listener_ = platform::listen_unix(socket_path_, error);
    if (listener_ < 0) return nt::STATUS_UNSUCCESSFUL;
    struct stat st {};
    if (stat(socket_path_.c_str(), &st) == 0) {
        socket_device_ = st.st_dev;
        socket_inode_ = st.st_ino;
    }
    if (chmod(socket_path_.c_str(), place.mode) != 0) {
        *error = "cannot set the mode of " + socket_path_ + ": " + std::strerror(errno);
        close_listener();
        return nt::STATUS_UNSUCCESSFUL;
    }
    gid_t group = 0;
    struct stat dir {};
    if (place.group) {
        group = *place.group;
    } else if (stat(place.directory.c_str(), &dir) == 0) {
        group = dir.st_gid;
    }
    if ((place.group || group != st.st_gid) && chown(socket_path_.c_str(), -1, group) != 0 &&
        place.group) {
        // Only a group asked for is a failure; the default is a courtesy.
        *error = "cannot give " + socket_path_ + " to group " + std::to_string(group) + ": " +
                 std::strerror(errno);
        close_listener();
        return nt::STATUS_UNSUCCESSFUL;
    }
    owner_ = std::move(taken.lock);
    return nt::STATUS_SUCCESS;
}

int Service::run(int stop_fd) {
    while (true) {
        pollfd fds[4] = {{stop_fd, POLLIN, 0}, {listener_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
        nfds_t count = 2;
        int timeout = poll_timeout(client_.get());
        if (client_) {
            fds[2] = {client_->fd(), static_cast<short>(client_->wants_write() ? POLLOUT : POLLIN),
                      0};
            count = 3;
        }
        if (shared_) {
            fds[3] = {shared_->wake_fd(), POLLIN, 0};
            count = 4;
            if (!shared_->ready_to_sleep()) timeout = 0;
        }
        int ready = poll(fds, count, timeout);
        if (shared_ && (fds[3].revents & (POLLHUP | POLLERR)) != 0) {
            // The client closed its doorbell: it keeps to the socket (or is gone).
            shared_.reset();
        } else if (shared_) {
            shared_->woke((fds[3].revents & POLLIN) != 0);
        }
        if (ready < 0) {
            if (errno == EINTR) continue;
            std::perror("talvord: poll");
            return 1;
        }
        if (fds[0].revents != 0) return 0;
        if (client_) {
            bool alive = true;
            if (fds[2].revents & (POLLERR | POLLNVAL)) {
                alive = false;
            } else if (client_->wants_write() && (fds[2].revents & (POLLOUT | POLLHUP))) {
                alive = client_->on_writable();  // a peer gone shows as a failed send
            } else if (fds[2].revents & (POLLIN | POLLHUP)) {
                alive = client_->on_readable();
            }
            auto deadline = client_->deadline();
            if (alive && deadline && Clock::now() >= *deadline) alive = false;
            if (!alive) drop_client();
        }
        // A request over the socket may have moved the driver's base. Looked
        // at holding the board: a running DSP thread may be answering a
        // shared-memory request meanwhile.
        if (shared_ && fds[2].revents != 0) {
            auto look = [&] { shared_->refresh(driver_); };
            ports_.atomically(look);
        }
        if (shared_ && shared_->pending()) shared_->serve_burst(driver_, ports_, kSharedBurst);
        if (fds[1].revents & POLLIN) accept_client();
    }
}

void Service::accept_client() {
    int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // A holder killed while we had its last bytes still to read is gone now.
    if (client_ && client_->peer_gone()) drop_client();
    if (client_) {
        // The device is exclusive: refuse at once rather than queue.
        send_hello(fd, nt::STATUS_ACCESS_DENIED);
        close(fd);
        return;
    }
    client_ = std::make_unique<Connection>(fd, driver_, ports_, limits_);
    shared_ = SharedChannel::create();
    driver_.TalvorCreate();
    if (shared_) shared_->publish_registers(driver_, ports_);
    note_holder(fd);
    send_hello(fd, nt::STATUS_SUCCESS, shared_.get());
}

void Service::note_holder(int fd) {
    // Who holds the device, for the message of an open that is refused.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0) return;
    std::string text = std::to_string(peer.pid) + "\n";
    std::string temporary = holder_path() + ".new";
    int out =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return;
    // Readable by every client whatever the service's umask: it names the holder.
    bool written = fchmod(out, 0644) == 0 &&
                   write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(out);
    if (!written || rename(temporary.c_str(), holder_path().c_str()) != 0) {
        unlink(temporary.c_str());
    }
}

void Service::drop_client() {
    if (!client_) return;
    unlink(holder_path().c_str());  // before the client can see its connection end
    // First, so that no DSP thread answers the client's requests any more.
    shared_.reset();
    driver_.TalvorClose();
    client_.reset();
}

void Service::close_listener() {
    if (listener_ < 0) return;
    close(listener_);
    listener_ = -1;
    // Remove only the socket this service made: never one that replaced it.
    struct stat st {};
    if (stat(socket_path_.c_str(), &st) == 0 && st.st_dev == socket_device_ &&
        st.st_ino == socket_inode_) {
        unlink(socket_path_.c_str());
    }
}

}  // namespace talvor::driver
