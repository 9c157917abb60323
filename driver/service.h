#pragma once
// Serves the device socket: one client holds the device at a time and a
// second open is refused at once, whatever the holder is doing. Clients are
// served without blocking (driver/connection.h); a broken or hostile client
// ends only its own connection. The holder also gets a shared-memory path
// (driver/shared_channel.h), served on the same thread between polls.
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "board/port_io.h"
#include "driver/connection.h"
#include "driver/dispatch.h"
#include "driver/shared_channel.h"
#include "platform/pid_lock.h"

namespace talvor::driver {

struct SocketPlace {
    std::string directory;
    std::string name = "Talvor";
    mode_t mode = 0660;
    std::optional<gid_t> group;  // nothing: the device directory's group
};

class Service {
  public:
    Service(TalvorDriver& driver, board::PortIo& ports, ConnectionLimits limits)
        : driver_(driver), ports_(ports), limits_(limits) {}
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Takes the device: refuses while another live service holds the name
    // in that directory ("already served by pid N"), takes over the socket
    // a killed service left. STATUS_SUCCESS, or the NT status of the failure
    // (STATUS_OBJECT_NAME_COLLISION while served) with the reason in error.
    uint32_t open(const SocketPlace& place, std::string* error);
    const std::string& socket_path() const { return socket_path_; }
    // While a client holds the device, the file "<socket path>.holder"
    // names its pid (one decimal line); it is removed when the client goes.

    // Serves until stop_fd becomes readable. 0 after a clean stop, 1 on a
    // failure of the service itself.
    int run(int stop_fd);

  private:
    void accept_client();
    void drop_client();
    void close_listener();
    // "<socket>.holder" holds the pid of the client that has the device.
    void note_holder(int fd);
    std::string holder_path() const { return socket_path_ + ".holder"; }

    TalvorDriver& driver_;
    board::PortIo& ports_;
    ConnectionLimits limits_;
    std::unique_ptr<platform::PidLock> owner_;
    std::string socket_path_;
    dev_t socket_device_ = 0;
    ino_t socket_inode_ = 0;
    int listener_ = -1;
    std::unique_ptr<Connection> client_;
    // The holder's shared-memory path, offered at the hello beside the socket.
    std::unique_ptr<SharedChannel> shared_;
};

}  // namespace talvor::driver
