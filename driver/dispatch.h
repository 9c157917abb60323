#pragma once
// The driver's request dispatch: one handler per control code, each a fixed
// sequence of port operations, with the lengths and statuses it reports.
#include <cstdint>

#include "board/port_io.h"
#include "driver/trace.h"

namespace talvor::driver {

// One device-control request as the service hands it over. Buffered codes
// use one system buffer of max(input, output) bytes holding the input on
// entry and the output on return; direct codes have the input in system
// and the caller's data buffer in data.
struct IoRequest {
    uint32_t code = 0;
    uint8_t* system = nullptr;
    uint32_t input_length = 0;
    uint32_t output_length = 0;
    uint8_t* data = nullptr;  // direct codes: the data buffer, or null
    uint32_t data_length = 0;
};

struct IoStatus {
    uint32_t status = 0;
    uint32_t reported = 0;
    // Direct-out codes: bytes of the data buffer the driver filled (the
    // odd last byte of a block read is left as the caller had it).
    uint32_t data_filled = 0;
};

class TalvorDriver {
  public:
    TalvorDriver(board::PortIo& ports, const Trace& trace, uint32_t base_io, uint32_t base_sel);

    IoStatus TalvorIoctl(IoRequest& request);
    void TalvorCreate() const;
    void TalvorClose() const;

    uint32_t base_io() const { return base_io_; }
    // Whether each request is traced (then every read must come as a request).
    bool traced() const { return trace_.enabled(); }
    uint32_t base_sel() const { return base_sel_; }

  private:
    IoStatus TalvorGetBase(IoRequest& request);
    IoStatus TalvorSetBase(IoRequest& request);
    IoStatus TalvorIn(IoRequest& request);
    IoStatus TalvorOut(IoRequest& request);
    IoStatus TalvorInsw(IoRequest& request);
    IoStatus TalvorOutsw(IoRequest& request);
    IoStatus TalvorOutLong(IoRequest& request);
    IoStatus TalvorSelOut(IoRequest& request);

    // Sets ADDR_HI and ADDR_LO from the request's DSP address word.
    uint32_t latch_address(const IoRequest& request);

    board::PortIo& ports_;
    const Trace& trace_;
    uint32_t base_io_;
    uint32_t base_sel_;
};

}  // namespace talvor::driver
