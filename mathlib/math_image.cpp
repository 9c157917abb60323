#include "mathlib/math_image.h"

namespace talvor::calvix {
namespace {

// Generated at build time from dsp/calvix.dsp, its layout checked by
// dsp/check_image.cmake.
alignas(4) constexpr uint32_t kImage[] = {
#include "calvix_words.inc"
};
static_assert(sizeof kImage == kImageBytes, "the math image has the wrong size");

}  // namespace

std::span<const uint32_t> MathImage() {
    return kImage;
}

}  // namespace talvor::calvix
