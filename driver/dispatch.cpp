/*
 * Carries out the TALVOR device-control requests as port operations on the board. TalvorIoctl maps
 * the code to a handler and checks the buffer shape its transfer method needs, then calls it. Each
 * handler checks its own lengths, addresses ports relative to base_io_ or base_sel_, and returns
 * the status, the length to report and, for direct codes, the data bytes filled. Buffered requests
 * use a 16-byte record: bases at bytes 0 and 4, register offset at 8, value at 12. Direct requests
 * begin their input with a DSP address word.
 */
#include "driver/dispatch.h"

#include "platform/nt_status.h"
#include "platform/wire.h"
#include "talvor_ioctl.h"

namespace talvor::driver {
namespace {

using wire::get_u32;
using wire::put_u32;

constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kAddressWordSize = 4;
constexpr uint32_t kSelectSize = 2;
constexpr uint32_t kLongSize = 4;

// A refusal reports no bytes and fills none.
IoStatus refuse(uint32_t status) {
    return IoStatus{status, 0, 0};
}

// A 16-bit register must lie wholly inside the board's 32-port window.
bool register_in_window(uint32_t offset) {
    // e.g. with a window of 32 the last offset accepted is 30, whose high byte is port 31.
    return offset <= TALVOR_PORT_WINDOW - 2;
}

uint16_t word_at(const uint8_t* data, uint32_t length, uint32_t index) {
    // Reads word index little-endian only when both its bytes lie inside length; e.g. length 5,
    // index 2 needs byte 5 and returns 0.
    if (2 * index + 1 >= length) return 0;
    return static_cast<uint16_t>(data[2 * index] | data[2 * index + 1] << 8);
}

}  // namespace

TalvorDriver::TalvorDriver(board::PortIo& ports, const Trace& trace, uint32_t base_io,
                           uint32_t base_sel)
    : ports_(ports), trace_(trace), base_io_(base_io), base_sel_(base_sel) {}

void TalvorDriver::TalvorCreate() const {
    trace_.print("In TalvorCreate\n");
}
void TalvorDriver::TalvorClose() const {
    trace_.print("In TalvorClose\n");
}

IoStatus TalvorDriver::TalvorIoctl(IoRequest& request) {
    trace_.print("In TalvorIoctl\n");
    IoStatus (TalvorDriver::*handler)(IoRequest&) = nullptr;
    switch (request.code) {
        case IOCTL_TALVOR_GET_BASE:
            handler = &TalvorDriver::TalvorGetBase;
            break;
        case IOCTL_TALVOR_SET_BASE:
            handler = &TalvorDriver::TalvorSetBase;
            break;
        case IOCTL_TALVOR_IN:
            handler = &TalvorDriver::TalvorIn;
            break;
        case IOCTL_TALVOR_OUT:
            handler = &TalvorDriver::TalvorOut;
            break;
        case IOCTL_TALVOR_INSW:
            handler = &TalvorDriver::TalvorInsw;
            break;
        case IOCTL_TALVOR_OUTSW:
            handler = &TalvorDriver::TalvorOutsw;
            break;
        case IOCTL_TALVOR_OUTLONG:
            handler = &TalvorDriver::TalvorOutLong;
            break;
        case IOCTL_TALVOR_SELOUT:
            handler = &TalvorDriver::TalvorSelOut;
            break;
        // Unknown codes are refused before any buffer is checked.
        default:
            return refuse(nt::STATUS_INVALID_DEVICE_REQUEST);
    }
    if (TALVOR_CODE_METHOD(request.code) == TALVOR_METHOD_BUFFERED) {
        // A buffered request needs some buffer, input or output; each handler checks the exact
        // sizes.
        if (request.input_length == 0 && request.output_length == 0) {
            return refuse(nt::STATUS_INVALID_USER_BUFFER);
        }
    } else {
        // No system buffer for an empty input, no locked buffer for empty data.
        if (request.input_length == 0 || request.data == nullptr || request.data_length == 0) {
            return refuse(nt::STATUS_INVALID_USER_BUFFER);
        }
        // Every direct handler takes the DSP address from the first 4 input bytes.
        if (request.input_length < kAddressWordSize) return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    }
    return (this->*handler)(request);
}

IoStatus TalvorDriver::TalvorGetBase(IoRequest& request) {
    trace_.print("In TalvorGetBase\n");
    if (request.output_length < kRecordSize) return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    put_u32(request.system, base_io_);
    put_u32(request.system + 4, base_sel_);
    // Zeroing bytes 8-15 keeps input left in the shared buffer out of the reply.
    for (uint32_t i = 8; i < kRecordSize; ++i) request.system[i] = 0;
    return IoStatus{nt::STATUS_SUCCESS, kRecordSize, 0};
}

IoStatus TalvorDriver::TalvorSetBase(IoRequest& request) {
    trace_.print("In TalvorSetBase\n");
    if (request.input_length < kRecordSize) return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    // Only the stored bases change; nothing is written to the ports, and later requests use the
    // new values.
    base_io_ = get_u32(request.system);
    base_sel_ = get_u32(request.system + 4);
    return IoStatus{nt::STATUS_SUCCESS, 0, 0};
}

IoStatus TalvorDriver::TalvorIn(IoRequest& request) {
    trace_.print("In TalvorIn\n");
    if (request.input_length < kRecordSize || request.output_length < 2) {
        return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    }
    // The offset is taken before the value is written back, since input and output share the
    // system buffer.
    uint32_t offset = get_u32(request.system + 8);
    if (!register_in_window(offset)) return refuse(nt::STATUS_INVALID_PARAMETER);
    uint32_t port = base_io_ + offset;
    uint16_t value = ports_.in16(port);
    // The value comes back in the first two bytes of the output buffer.
    request.system[0] = static_cast<uint8_t>(value);
    request.system[1] = static_cast<uint8_t>(value >> 8);
    trace_.printf("Reading  Port 0x%X, Val %hd", port, static_cast<short>(value));
    return IoStatus{nt::STATUS_SUCCESS, 2, 0};
}

IoStatus TalvorDriver::TalvorOut(IoRequest& request) {
    trace_.print("In TalvorOut\n");
    if (request.input_length < kRecordSize) return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    uint32_t offset = get_u32(request.system + 8);
    if (!register_in_window(offset)) return refuse(nt::STATUS_INVALID_PARAMETER);
    uint32_t port = base_io_ + offset;
    auto value = static_cast<uint16_t>(get_u32(request.system + 12));
    ports_.out16(port, value);
    trace_.printf("Writing Port 0x%X, Val %hd", port, static_cast<short>(value));
    return IoStatus{nt::STATUS_SUCCESS, 2, 0};
}

uint32_t TalvorDriver::latch_address(const IoRequest& request) {
    uint32_t address = get_u32(request.system);
    // High half first: 0x00012345 writes 0x0001 to ADDR_HI, then 0x2345 to ADDR_LO.
    ports_.out16(base_io_ + TALVOR_ADDR_HI, static_cast<uint16_t>(address >> 16));
    ports_.out16(base_io_ + TALVOR_ADDR_LO, static_cast<uint16_t>(address));
    return address;
}

IoStatus TalvorDriver::TalvorInsw(IoRequest& request) {
    trace_.print("In TalvorInsw\n");
    latch_address(request);
    // Whole words only: a 7-byte buffer reads 3 words, reports 7 and marks 6 bytes filled.
    uint32_t words = request.data_length / 2;
    ports_.in16_string(base_io_ + TALVOR_DATA, request.data, words);
    return IoStatus{nt::STATUS_SUCCESS, request.data_length, words * 2};
}

IoStatus TalvorDriver::TalvorOutsw(IoRequest& request) {
    trace_.print("In TalvorOutsw\n");
    uint32_t address = latch_address(request);
    uint32_t n = request.data_length;
    // Words past the end of a short buffer trace as 0 rather than being read.
    trace_.printf("Port 0x%X, DSP addr 0x%X, Buf[1] = %d, Buf[2] = %d", base_io_, address & 0xFFFF,
                  word_at(request.data, n, 1), word_at(request.data, n, 2));
    trace_.printf("Port 0x%X, nbytes 0x%X, count 0x%X", base_io_ + TALVOR_DATA, n, n / 2);
    // An odd last byte is not sent: n of 7 writes 3 words while 7 is reported.
    ports_.out16_string(base_io_ + TALVOR_DATA, request.data, n / 2);
    return IoStatus{nt::STATUS_SUCCESS, n, 0};
}

IoStatus TalvorDriver::TalvorOutLong(IoRequest& request) {
    trace_.print("In TalvorOutLong\n");
    if (request.data_length < kLongSize) return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    latch_address(request);
    uint32_t value = get_u32(request.data);
    // The low half goes to DATA_LO before the high half goes to DATA.
    ports_.out16(base_io_ + TALVOR_DATA_LO, static_cast<uint16_t>(value));
    ports_.out16(base_io_ + TALVOR_DATA, static_cast<uint16_t>(value >> 16));
    return IoStatus{nt::STATUS_SUCCESS, kLongSize, 0};
}

IoStatus TalvorDriver::TalvorSelOut(IoRequest& request) {
    trace_.print("In TalvorSelOut\n");
    // Two input bytes are required, but only the first goes out, as one byte to the select port.
    if (request.input_length < kSelectSize) return refuse(nt::STATUS_BUFFER_TOO_SMALL);
    ports_.out8(base_sel_, request.system[0]);
    return IoStatus{nt::STATUS_SUCCESS, 1, 0};
}

}  // namespace talvor::driver
