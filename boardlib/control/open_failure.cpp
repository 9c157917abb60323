// The reason behind a failed TALVOR_Open, for programs that only have the
// library's C interface (the device stand-in knows only the error code).
#include <algorithm>
#include <cstring>

#include "platform/device_diagnosis.h"
#include "talvor.h"

extern "C" int TALVOR_OpenFailureText(char* text, int size) {
    const talvor::platform::DeviceDiagnosis diagnosis = talvor::platform::diagnose_device();
    if (text != nullptr && size > 0) {
        const size_t length = std::min(diagnosis.text.size(), static_cast<size_t>(size) - 1);
        std::memcpy(text, diagnosis.text.data(), length);
        text[length] = '\0';
    }
    return diagnosis.state == talvor::platform::DeviceState::kAvailable ? 1 : 0;
}
