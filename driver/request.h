#pragma once
// One request run the same way whichever path brought it (socket frame or
// shared-memory slot): the buffers the driver sees, the board held for the
// whole request, and the bytes the reply carries back.
#include <cstdint>
#include <vector>

#include "board/port_io.h"
#include "driver/dispatch.h"
#include "platform/wire.h"

namespace talvor::driver {

struct Answer {
    uint32_t status = 0;
    uint32_t reported = 0;
    const uint8_t* payload = nullptr;  // the output bytes the reply returns
    uint32_t payload_length = 0;
};

class RequestBuffers {
  public:
    // Sizes the buffers for a checked header: buffered codes get one system
    // buffer of max(input, output) bytes, direct codes the input plus a data
    // buffer when an output buffer is given.
    void prepare(const wire::RequestHeader& header);
    // Where the transport puts the input bytes (header.input_length of them).
    uint8_t* input() { return system_.data(); }
    // Where it puts the output buffer's bytes for method-1 codes
    // (header.output_length of them when header.sends_output()).
    uint8_t* sent_output() { return data_.data(); }
    // Runs the request holding the board; the payload points into these buffers.
    Answer run(TalvorDriver& driver, board::PortIo& ports);

  private:
    wire::RequestHeader header_;
    std::vector<uint8_t> system_;
    std::vector<uint8_t> data_;
};

}  // namespace talvor::driver
