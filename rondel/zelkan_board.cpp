#include "rondel/zelkan_board.h"

#include "zelkan.h"

namespace talvor::rondel {

int32_t ZelkanBoard::SetBaseIo(int32_t port) {
    return ZELKAN_SetBaseIo(port);
}
int32_t ZelkanBoard::Init(int32_t channels, int32_t ch_buf_pts, int32_t ncount, float filter_coeff,
                          float filter_scale, const int32_t* channel_list) {
    return ZELKAN_Init(channels, ch_buf_pts, ncount, filter_coeff, filter_scale, channel_list);
}
int32_t ZelkanBoard::Start() {
    return ZELKAN_Start();
}
int32_t ZelkanBoard::Stop() {
    return ZELKAN_Stop();
}
int32_t ZelkanBoard::Close() {
    return ZELKAN_Close();
}
int32_t ZelkanBoard::IsReady() {
    return ZELKAN_IsReady();
}
int32_t ZelkanBoard::GetData(int32_t which, void* dest, int32_t bytes) {
    return ZELKAN_GetData(which, dest, bytes);
}

int32_t ConsoleKeys::Wait() {
    return GetKeyWait();
}
int32_t ConsoleKeys::Check() {
    return GetKeyCheck();
}

}  // namespace talvor::rondel
