#pragma once
// What stands behind the driver's ports: the board model (with its DSP
// threads and the ZELKAN A/D board), an empty bus, or real ports; wrapped
// in the port log when asked.
#include <memory>
#include <string>

#include "board/port_io.h"
#include "driver/options.h"

namespace talvor::driver {

class Backend {
  public:
    virtual ~Backend() = default;
    virtual board::PortIo& ports() = 0;
    // One line for the "serving" report ("TALVOR model", "no board", ...).
    virtual std::string description() const = 0;
};

struct BackendFailure {
    uint32_t status = 0;  // NT status the start fails with
    std::string message;
};

// The modelled board sits at board_io/board_sel; real ports are asked for
// there. Null with the failure set.
std::unique_ptr<Backend> make_backend(const Options& options, uint32_t board_io, uint32_t board_sel,
                                      BackendFailure* failure);

}  // namespace talvor::driver
