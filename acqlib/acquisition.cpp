// Loading, starting and stopping the acquisition program, and taking its
// buffers through the PIR handshake.
#include "acqlib/library_state.h"
#include "acqlib/program_image.h"
#include "talvor.h"
#include "zelkan.h"

using namespace talvor::zelkan;

extern "C" {

int32_t ZELKAN_GetRev(void) {
    return ZELKAN_Rev;
}
int32_t ZELKAN_Open(void) {
    return TALVOR_Open();
}
int32_t ZELKAN_Close(void) {
    return TALVOR_Close();
}
int32_t ZELKAN_SetBaseIo(int32_t port) {
    return TALVOR_SetBaseIo(port);
}
int32_t ZELKAN_GetBaseIo(void) {
    return TALVOR_GetBaseIo();
}
int32_t ZELKAN_SetBaseio(int32_t port) {
    return ZELKAN_SetBaseIo(port);
}
int32_t ZELKAN_GetBaseio(void) {
    return ZELKAN_GetBaseIo();
}

int32_t ZELKAN_Init(int32_t nChannels, int32_t chBufPts, int32_t nCount, float filterCoeff,
                    float filterScale, const int32_t* channelList) {
    const AcquisitionSetup setup{nChannels,   chBufPts,    nCount,
                                 filterCoeff, filterScale, channelList};
    ParameterBlock& block = host_parameter_block();
    if (!BuildParameterBlock(setup, &block)) return 0;
    parameters_loaded() = false;
    if (!TALVOR_Init()) return 0;
    if (!ProgramAvailable() || !TALVOR_KvHexLoad(ProgramImage().data())) return 0;
    TALVOR_Put(block.data(), kParameterAddress, static_cast<int>(block.size()));
    parameters_loaded() = true;
    return 1;
}

int32_t ZELKAN_Start(void) {
    // The program converts the block's two floats to the DSP format in place
    // and keeps its filter state in the ring: a restart from what is left of
    // the previous run would convert them twice and clip every sample. So
    // each start writes the block again as Init built it, with the DSP held.
    if (parameters_loaded()) {
        TALVOR_Halt();
        const ParameterBlock& block = host_parameter_block();
        TALVOR_Put(block.data(), kParameterAddress, static_cast<int>(block.size()));
    }
    TALVOR_Go();
    return TALVOR_SetPir(0);
}

int32_t ZELKAN_Stop(void) {
    TALVOR_SetPir(0);
    return TALVOR_Halt();
}

int32_t ZELKAN_ClearReady(void) {
    return TALVOR_SetPir(0);
}

int32_t ZELKAN_IsReady(void) {
    return TALVOR_Pir();
}

int32_t ZELKAN_GetData(int32_t which, void* dest, int32_t nBytes) {
    uint32_t offset;
    if (which == 1) {
        offset = kBuffer1StartOffset;
    } else if (which == 2) {
        offset = kBuffer2StartOffset;
    } else {
        return 0;
    }
    // No transfer for a missing destination or a size that is no size; the
    // ready indication is taken all the same, as after a failed read.
    if (dest != nullptr && nBytes > 0) {
        TALVOR_Get(BlockWord(host_parameter_block(), offset), dest, nBytes);
    }
    TALVOR_SetPir(0);
    return 1;
}

}  // extern "C"
