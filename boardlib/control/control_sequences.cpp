// Init, Go, Halt and SetEni: fixed register sequences on PCR and MODE.
#include <cstdlib>

#include "boardlib/control/control_internal.h"
#include "platform/win32_device.h"
#include "talvor.h"

using talvor::control::read_register;
using talvor::control::write_register;

namespace {

constexpr int kPcrRun = 0x001;
constexpr int kPcrInterruptEnable = 0x004;
constexpr int kPcrOperating = 0x21A;
constexpr int kPcrOperatingRun = 0x21B;
// Init reads PCR back through this mask and needs exactly kPcrOperating.
constexpr int kPcrInitMask = 0x71F;
constexpr int kModeValue = 2;

// A port from the environment (hexadecimal), or the default when unset or empty.
int port_from_environment(const char* name, int fallback) {
    // Values of 255 characters or more fall back like an unset variable; strtoul reads hex, so
    // "2C0" gives 0x2C0.
    char text[255];
    talvor::win32::DWORD length = talvor::win32::GetEnvironmentVariableA(name, text, sizeof text);
    if (length == 0 || length >= sizeof text) return fallback;
    return static_cast<int>(std::strtoul(text, nullptr, 16));
}

}  // namespace

extern "C" {

// Ports still at zero take the environment or defaults, and an open channel is reused. GetBaseIo
// then overwrites both with the driver's pair. Success needs PCR to read back the operating value;
// where no board answers the read is -1, which masks to 0x71F and fails.
int TALVOR_Init(void) {
    if (TALVOR_BaseIo == 0) TALVOR_BaseIo = port_from_environment("TALVOR_BASEIO", 0x280);
    if (TALVOR_BaseSel == 0) TALVOR_BaseSel = port_from_environment("TALVOR_BASESEL", 0x2A0);
    if (!talvor::control::channel_open() && !TALVOR_Open()) return 0;
    TALVOR_GetBaseIo();
    write_register(TALVOR_PCR, 2);
    write_register(TALVOR_MODE, kModeValue);
    write_register(TALVOR_PCR, kPcrOperating);
    return (read_register(TALVOR_PCR) & kPcrInitMask) == kPcrOperating ? 1 : 0;
}

// Steps PCR through 0, 1 and 3 before MODE and the running operating value; only the last write's
// result is returned.
int TALVOR_Go(void) {
    write_register(TALVOR_PCR, 0);
    write_register(TALVOR_PCR, 1);
    write_register(TALVOR_PCR, 3);
    write_register(TALVOR_MODE, kModeValue);
    return write_register(TALVOR_PCR, kPcrOperatingRun);
}

// Clears only the run bit and keeps the rest; with the channel closed the read gives -1 and the
// write returns 0.
int TALVOR_Halt(void) {
    return write_register(TALVOR_PCR, read_register(TALVOR_PCR) & ~kPcrRun);
}

int TALVOR_SetEni(int flag) {
    int pcr = read_register(TALVOR_PCR);
    // Only a flag of exactly 1 sets interrupt enable; any other value clears it.
    pcr = flag == 1 ? pcr | kPcrInterruptEnable : pcr & ~kPcrInterruptEnable;
    return write_register(TALVOR_PCR, pcr);
}

}  // extern "C"
