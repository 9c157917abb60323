#include "mathlib/angle_reduction.h"

#include <cmath>

namespace talvor::calvix {

float ReduceAngle(float x) {
    // The C library reduces a double argument exactly (a float is one), so
    // the angle of (cos x, sin x) is x modulo 2 pi to double precision.
    const double wide = x;
    return static_cast<float>(std::atan2(std::sin(wide), std::cos(wide)));
}

std::vector<float> ReducedAngles(std::span<const float> values, size_t first, size_t stride,
                                 std::vector<size_t>& not_finite) {
    std::vector<float> out(values.begin(), values.end());
    for (size_t i = first; i < out.size(); i += stride) {
        if (!IsLargeAngle(out[i])) continue;
        if (std::isfinite(out[i])) {
            out[i] = ReduceAngle(out[i]);
        } else {
            not_finite.push_back(i);
            out[i] = 0.0f;
        }
    }
    return out;
}

}  // namespace talvor::calvix
