#pragma once
// Angles too large for the DSP's own reduction, brought back to [-pi, pi]
// on the host before the sine or cosine runs on them.
#include <cstdint>
#include <span>
#include <vector>

namespace talvor::calvix {

// The DSP's sine reduces exactly while k = round(x 2/pi) fits its 24-bit
// integer; from here on (and for infinities and NaN) the host steps in.
inline constexpr float kLargeAngle = 4194304.0f;  // 2^22

inline bool IsLargeAngle(float x) {
    return !(x > -kLargeAngle && x < kLargeAngle);
}

// An angle in [-pi, pi] with the same sine and cosine as x to double
// precision, rounded to a float; x finite.
float ReduceAngle(float x);

// The angles of `values` (every `stride`-th element from `first`) with the
// large ones reduced; gives the indices of the infinite and NaN ones,
// whose sine and cosine are NaN.
std::vector<float> ReducedAngles(std::span<const float> values, size_t first, size_t stride,
                                 std::vector<size_t>& not_finite);

}  // namespace talvor::calvix
