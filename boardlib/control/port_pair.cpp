// The port pair: mirrored from the driver, sent to it, and the select port.
#include <cstring>

#include "boardlib/control/control_internal.h"
#include "talvor.h"

namespace {

// Refreshes both mirrors from the driver. When the request fails the
// previous values are kept: the reply then holds nothing defined.
void refresh_pair() {
    TalvorBasePair pair;
    std::memset(&pair, 0, sizeof pair);
    if (DevIoReadWrite(IOCTL_TALVOR_GET_BASE, nullptr, 0, &pair, sizeof pair)) {
        TALVOR_BaseIo = static_cast<int>(pair.base_io);
        TALVOR_BaseSel = static_cast<int>(pair.base_sel);
    }
}

int send_pair() {
    TalvorBasePair pair;
    std::memset(&pair, 0, sizeof pair);
    pair.base_io = static_cast<uint32_t>(TALVOR_BaseIo);
    pair.base_sel = static_cast<uint32_t>(TALVOR_BaseSel);
    return DevIoReadWrite(IOCTL_TALVOR_SET_BASE, &pair, sizeof pair, nullptr, 0);
}

}  // namespace

extern "C" {

int TALVOR_GetBaseIo(void) {
    if (talvor::control::channel_open()) refresh_pair();
    return TALVOR_BaseIo;
}

int TALVOR_GetBaseSel(void) {
    if (talvor::control::channel_open()) refresh_pair();
    return TALVOR_BaseSel;
}

int TALVOR_SetBaseIo(int port) {
    TALVOR_BaseIo = port;
    return talvor::control::channel_open() ? send_pair() : port;
}

int TALVOR_SetBaseSel(int port) {
    TALVOR_BaseSel = port;
    return talvor::control::channel_open() ? send_pair() : port;
}

int TALVOR_SelectCpu(int cpu) {
    if (!talvor::control::channel_open() && !TALVOR_Open()) return 0;
    uint16_t value = static_cast<uint16_t>(cpu);
    return DevIoReadWrite(IOCTL_TALVOR_SELOUT, &value, sizeof value, nullptr, 0);
}

}  // extern "C"
