/*
 * Sizes the buffers from a checked request header, runs the request through the driver, and picks
 * which buffer carries the reply, all according to the transfer method in the control code.
 * Buffered codes use one system buffer for both input and output. Other codes get their input in
 * the system buffer and, when the header has an output buffer, a separate data buffer. prepare
 * must come first, before the transport fills input() or sent_output(), because run reads the
 * header that prepare saved.
 */
#include "driver/request.h"

#include <algorithm>

#include "platform/nt_status.h"
#include "talvor_ioctl.h"

namespace talvor::driver {

void RequestBuffers::prepare(const wire::RequestHeader& header) {
    header_ = header;
    const bool buffered = TALVOR_CODE_METHOD(header.code) == TALVOR_METHOD_BUFFERED;
    // Buffered codes share one system buffer for input and output.
    size_t system_size =
        buffered ? std::max(header.input_length, header.output_length) : header.input_length;
    // The buffer always holds at least one byte, so data() points at a real element even when both
    // lengths are zero.
    system_.resize(std::max<size_t>(system_size, 1));
    if (!buffered && header.has_output()) data_.resize(std::max<size_t>(header.output_length, 1));
}

Answer RequestBuffers::run(TalvorDriver& driver, board::PortIo& ports) {
    const uint32_t method = TALVOR_CODE_METHOD(header_.code);
    const bool buffered = method == TALVOR_METHOD_BUFFERED;
    IoRequest request;
    request.code = header_.code;
    request.input_length = header_.input_length;
    // For direct codes the driver sees output_length 0; their output buffer is passed through data
    // and data_length instead.
    request.output_length = buffered ? header_.output_length : 0;
    request.system = system_.data();
    if (!buffered && header_.has_output()) {
        request.data = data_.data();
        request.data_length = header_.output_length;
    }

    IoStatus result;
    // Atomic against the DSP; a running DSP thread may make it for us.
    auto make = [&] { result = driver.TalvorIoctl(request); };
    ports.atomically(make);

    // A reply carries payload bytes only on success; a failure returns just the status and the
    // reported count.
    Answer answer{result.status, result.reported, nullptr, 0};
    if (result.status == nt::STATUS_SUCCESS) {
        if (buffered) {
            answer.payload = system_.data();
            // The reported count is clamped to the client's buffer. For example, if reported is 64
            // and output_length is 16, only 16 bytes go back.
            answer.payload_length = std::min(result.reported, header_.output_length);
        } else if (method == TALVOR_METHOD_OUT_DIRECT) {
            answer.payload = data_.data();
            // OUT_DIRECT returns the bytes the driver marked as filled. Direct codes of any other
            // method return no payload bytes.
            answer.payload_length = std::min(result.data_filled, header_.output_length);
        }
    }
    return answer;
}

}  // namespace talvor::driver
