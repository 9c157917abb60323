#pragma once
// Serves the device socket: one client holds the device at a time; a second
// open is refused at once. Each request frame is read, checked, carried out
// by the dispatch and answered. A broken client ends only its own connection.
#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "board/port_io.h"
#include "platform/socket_io.h"
#include "driver/dispatch.h"

namespace talvor::driver {

class Service {
  public:
    Service(TalvorDriver& driver, board::PortIo& ports, const Trace& trace)
        : driver_(driver), ports_(ports), trace_(trace) {}

    // Listens on socket_path until stop_fd becomes readable. Returns the exit
    // status: 0 after a clean stop, 1 when the socket cannot be served.
    int run(const std::string& socket_path, int stop_fd);

  private:
    void accept_client(int listener);
    void drop_client();
    // False when the connection must end (peer gone or frame malformed).
    bool serve_request();

    TalvorDriver& driver_;
    board::PortIo& ports_;
    [[maybe_unused]] const Trace& trace_;
    int client_ = -1;
    std::unique_ptr<platform::SocketReader> reader_;
    std::vector<uint8_t> system_;
    std::vector<uint8_t> data_;
    std::vector<uint8_t> reply_;
};

}  // namespace talvor::driver
