#include "rondel/zelkan_board.h"

#include "platform/device_diagnosis.h"
#include "platform/win32_device.h"
#include "rondel/text_format.h"
#include "talvor.h"
#include "zelkan.h"

namespace talvor::rondel {

// The library's results hide most request failures (a failed PIR read looks
// like a register value, GetData returns 1 after a failed read), so every
// call is judged by the device stand-in's last error as well.
void ZelkanBoard::Begin() {
    failure_.clear();
    win32::SetLastError(0);
}

int32_t ZelkanBoard::End(int32_t result) {
    if (const uint32_t error = win32::GetLastError(); error != 0) {
        failure_ = platform::describe_request_error(error);
    }
    return result;
}

int32_t ZelkanBoard::SetBaseIo(int32_t port) {
    Begin();
    return End(ZELKAN_SetBaseIo(port));
}
int32_t ZelkanBoard::Init(int32_t channels, int32_t ch_buf_pts, int32_t ncount, float filter_coeff,
                          float filter_scale, const int32_t* channel_list) {
    Begin();
    // ZELKAN_Init would open the channel itself; opening it first tells a
    // device that cannot be opened apart from a board that does not answer.
    if (ZELKAN_Open() != 1) {
        failure_ = platform::diagnose_device().text;
        return 0;
    }
    const int32_t result =
        End(ZELKAN_Init(channels, ch_buf_pts, ncount, filter_coeff, filter_scale, channel_list));
    if (result != 1 && failure_.empty()) {
        failure_ = Format("no TALVOR board answers at BaseIo 0x%X, BaseSel 0x%X", TALVOR_BaseIo,
                          TALVOR_BaseSel);
    }
    return result;
}
int32_t ZelkanBoard::Start() {
    Begin();
    return End(ZELKAN_Start());
}
int32_t ZelkanBoard::Stop() {
    Begin();
    return End(ZELKAN_Stop());
}
int32_t ZelkanBoard::Close() {
    Begin();
    return End(ZELKAN_Close());
}
int32_t ZelkanBoard::IsReady() {
    Begin();
    return End(ZELKAN_IsReady());
}
int32_t ZelkanBoard::GetData(int32_t which, void* dest, int32_t bytes) {
    Begin();
    return End(ZELKAN_GetData(which, dest, bytes));
}

int32_t ConsoleKeys::Wait() {
    return GetKeyWait();
}
int32_t ConsoleKeys::Check() {
    return GetKeyCheck();
}

}  // namespace talvor::rondel
