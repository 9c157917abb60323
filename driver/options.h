#pragma once
// talvord's command line.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/dsp_engine.h"

namespace talvor::driver {

struct Options {
    std::string device_dir;  // empty: the platform default
    std::string device_name = "Talvor";
    uint32_t base_io = 0x280;  // the driver's port pair
    uint32_t base_sel = 0x2A0;
    std::string backend = "sim";  // sim | floating
    int processors = 1;           // sim: 1 TALVOR, 4 PELMOR
    uint32_t board_io = 0x280;    // sim: the board's jumpered ports
    uint32_t board_sel = 0x2A0;
    bool trace = false;
    std::string port_log;               // file of every port operation
    double speed = 1.0;                 // sim: simulated time per wall-clock time
    bool paced = true;                  // sim: false runs the DSPs as fast as they go
    bool zelkan = true;                 // sim: a ZELKAN A/D board on the DSP's serial port
    std::string zelkan_board;           // its description file; empty: the default board
    mode_t socket_mode = 0660;          // who may open the device
    std::optional<gid_t> socket_group;  // nothing: the device directory's group
    double client_timeout = 10;         // seconds for a whole frame, and for a reply
    std::string parameters;             // the service's parameters file; empty: the pair above
    bool board_io_given = false;
    bool board_sel_given = false;
    std::string user;     // started as root: serve as this user once the device is made
    bool events = false;  // print the event log instead of serving
    bool help = false;
    // sim: how the DSPs are simulated; --engine, else $TALVOR_ENGINE
    board::DspEngine engine = board::kDefaultEngine;
};

// Nothing, with the reason in error, for a bad command line.
std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error);
const char* usage_text();

}  // namespace talvor::driver
