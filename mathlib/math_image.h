#pragma once
// The math image as the KV memory image the library downloads, and the
// addresses of its memory plan.
#include <cstddef>
#include <cstdint>
#include <span>

namespace talvor::calvix {

inline constexpr size_t kImageBytes = 9436;

// The parameter block of every call and the first address of the work area.
inline constexpr uint32_t kParameterBlock = 0x3C;
inline constexpr uint32_t kWorkAreaBase = 0x2674;
// The work area ends where the image's constant blocks begin, below the top
// of the processor's 16 MiB; operands past it would overwrite the image.
inline constexpr uint32_t kWorkAreaEnd = 0xFFFA00;
// The largest transform the twiddle tables serve.
inline constexpr int kLargestTransform = 2048;

// Entries of the routines.
enum Entry : uint32_t {
    kFourier = 0x994,
    kRealFourier = 0x9F0,
    kSpectrum = 0xA44,
    kConvolve = 0xC28,
    kAdd = 0xE10,
    kSub = 0xEBC,
    kXpcy = 0xF68,
    kScale = 0x101C,
    kInner = 0x10FC,
    kVmult = 0x11A0,
    kMmult = 0x124C,
    kAtranA = 0x1330,
    kGauss = 0x1714,
    kTridiag = 0x17A0,
    kFir = 0x1914,
    kPolyArray = 0x19EC,
    kVarray = 0x1AC4,
    kVfunc = 0x1B4C,
    kPolarToXy = 0x1BD8,
    kInterpolate = 0x1C84,
    kSpline = 0x1D80,
    kSetWaits = 0x221C,
    kReciprocal = 0x218,
    kSquareRoot = 0x2AC,
    kSine = 0x3D0,
    kCosine = 0x464,
    kLog10 = 0x488,
};

// The image's 32-bit words, from the magic to the count after the end mark.
std::span<const uint32_t> MathImage();

}  // namespace talvor::calvix
