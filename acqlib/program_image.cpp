#include "acqlib/program_image.h"

namespace talvor::zelkan {
namespace {

// Generated at build time from dsp/acquire.dsp (quillon /h), its layout
// checked by dsp/check_image.cmake.
alignas(4) constexpr uint32_t kImage[] = {
#include "acquire_words.inc"
};

}  // namespace

std::span<const uint32_t> ProgramImage() {
    return kImage;
}

bool ProgramAvailable() {
    return sizeof kImage == kImageBytes;
}

}  // namespace talvor::zelkan
