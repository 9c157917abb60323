// Block transfers of DSP memory and the 32-bit long write.
#include <cstring>

#include "boardlib/control/control_internal.h"
#include "talvor.h"

using talvor::control::read_register;
using talvor::control::write_register;

namespace {
constexpr int kPcrLongKeep = 0x465;
constexpr int kPcrLongMode = 0x31A;  // operating value with 32-bit data mode
}  // namespace

extern "C" {

// The DSP address goes as the request's input and count bytes of buffer as its output, filled by
// the driver.
int TALVOR_Get(uint32_t dsp_address, void* buffer, int count) {
    uint32_t address = dsp_address;
    return DevIoReadWrite(IOCTL_TALVOR_INSW, &address, sizeof address, buffer,
                          static_cast<uint32_t>(count));
}

// The data travels in the output-buffer slot of the request, hence the const_cast; the address is
// the input.
int TALVOR_Put(const void* buffer, uint32_t dsp_address, int count) {
    uint32_t address = dsp_address;
    return DevIoReadWrite(IOCTL_TALVOR_OUTSW, &address, sizeof address, const_cast<void*>(buffer),
                          static_cast<uint32_t>(count));
}

// Switches PCR to 32-bit data mode for this one request, keeping only the kPcrLongKeep bits, then
// restores the PCR value read first. The value's bytes go in host order, and the result is that of
// the restoring write, not of the transfer.
int TALVOR_PutLong(uint32_t value, uint32_t dsp_address) {
    int kept = read_register(TALVOR_PCR);
    write_register(TALVOR_PCR, (kept & kPcrLongKeep) | kPcrLongMode);
    uint32_t address = dsp_address;
    uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    DevIoReadWrite(IOCTL_TALVOR_OUTLONG, &address, sizeof address, bytes, sizeof bytes);
    return write_register(TALVOR_PCR, kept);
}

}  // extern "C"
