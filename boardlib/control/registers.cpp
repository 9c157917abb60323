// Host-interface register reads and writes.
#include <cstring>

#include "boardlib/control/control_internal.h"
#include "talvor.h"

namespace talvor::control {

int read_register(uint32_t offset) {
    TalvorRegRequest record;
    std::memset(&record, 0, sizeof record);
    record.offset = offset;
    // The same 16-byte record goes as output buffer; the value comes back in
    // its first two bytes.
    TalvorRegRequest reply = record;
    if (!DevIoReadWrite(IOCTL_TALVOR_IN, &record, sizeof record, &reply, sizeof reply)) {
        return -1;
    }
    uint8_t bytes[2];
    std::memcpy(bytes, &reply, 2);
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

int write_register(uint32_t offset, int value) {
    TalvorRegRequest record;
    std::memset(&record, 0, sizeof record);
    record.offset = offset;
    record.value = static_cast<uint16_t>(value);
    return DevIoReadWrite(IOCTL_TALVOR_OUT, &record, sizeof record, nullptr, 0);
}

}  // namespace talvor::control

using talvor::control::read_register;
using talvor::control::write_register;

extern "C" {

int TALVOR_Pcr(void) {
    return read_register(TALVOR_PCR);
}
int TALVOR_Pir(void) {
    return read_register(TALVOR_PIR);
}
int TALVOR_Esr(void) {
    return read_register(TALVOR_ESR);
}
int TALVOR_Emr(void) {
    return read_register(TALVOR_EMR);
}
int TALVOR_SetPir(int value) {
    return write_register(TALVOR_PIR, value);
}

}  // extern "C"
