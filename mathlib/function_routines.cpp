// The function routines: a function entry over a range or a vector, and
// polar to rectangular. Angles past the DSP's own reduction are reduced on
// the host first.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "calvix.h"
#include "mathlib/angle_reduction.h"
#include "mathlib/dsp_call.h"
#include "mathlib/math_image.h"
#include "mathlib/routine_support.h"

namespace talvor::calvix {
namespace {

bool IsAngleFunction(uint32_t function) {
    return function == kSine || function == kCosine;
}

// NaN in the places of infinite and NaN angles, whose sine and cosine have
// no value.
void MarkNotFinite(float* y, const std::vector<size_t>& places) {
    if (y == nullptr) return;
    for (size_t i : places) y[i] = std::numeric_limits<float>::quiet_NaN();
}

int VectorFunction(const char* name, uint32_t function, const float* x, int n, float* y) {
    std::vector<float> reduced;
    std::vector<size_t> not_finite;
    if (IsAngleFunction(function) && x != nullptr && n > 0) {
        const std::span<const float> angles(x, static_cast<size_t>(n));
        for (float a : angles) {
            if (!IsLargeAngle(a)) continue;
            reduced = ReducedAngles(angles, 0, 1, not_finite);
            x = reduced.data();
            break;
        }
    }
    const int result = RunRoutine(name, [&] {
        if (!Admit({{"n", n}}, {Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        if (Call({kVfunc, function, X, Word(n)}) == 0) return 0;
        return CopyBack(y, X, Bytes(n, 4));
    });
    if (result != 0) MarkNotFinite(y, not_finite);
    return result;
}

// start + i step rounded once, as the DSP forms it; past the float range
// it is infinite (a double beyond it has no float to convert to).
float Abscissa(float start, float step, int i) {
    const double t = static_cast<double>(start) + static_cast<double>(i) * step;
    if (std::abs(t) > std::numeric_limits<float>::max()) {
        const float infinity = std::numeric_limits<float>::infinity();
        return t > 0 ? infinity : -infinity;
    }
    return static_cast<float>(t);
}

int RangeFunction(uint32_t function, float start, float step, float* y, int n) {
    return varray(function, &start, &step, y, n);
}

}  // namespace
}  // namespace talvor::calvix

using namespace talvor::calvix;

extern "C" {

int varray(uint32_t function, const float* start, const float* step, float* y, int n) {
    if (start != nullptr && step != nullptr && IsAngleFunction(function) && n > 0) {
        const float last = Abscissa(*start, *step, n - 1);
        if (IsLargeAngle(*start) || IsLargeAngle(last)) {
            // Angles past the DSP's reduction: the abscissas are formed here,
            // rounded once as the DSP would, and go through the vector form.
            std::vector<float> t(static_cast<size_t>(n));
            for (int i = 0; i < n; ++i) {
                t[static_cast<size_t>(i)] = Abscissa(*start, *step, i);
            }
            return VectorFunction("varray", function, t.data(), n, y);
        }
    }
    return RunRoutine("varray", [&] {
        if (start == nullptr || step == nullptr)
            return Refuse("varray", "start and step must be given");
        if (!Admit({{"n", n}}, {Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t Y = Reserve(Bytes(n, 4));
        if (Call({kVarray, function, Word(n), Y, Bits(*start), Bits(*step)}) == 0) return 0;
        return CopyBack(y, Y, Bytes(n, 4));
    });
}

int vfunc(uint32_t function, const float* x, int n, float* y) {
    return VectorFunction("vfunc", function, x, n, y);
}

int inv_array(float start, float step, float* y, int n) {
    return RangeFunction(kReciprocal, start, step, y, n);
}
int sqrt_array(float start, float step, float* y, int n) {
    return RangeFunction(kSquareRoot, start, step, y, n);
}
int sin_array(float start, float step, float* y, int n) {
    return RangeFunction(kSine, start, step, y, n);
}
int cos_array(float start, float step, float* y, int n) {
    return RangeFunction(kCosine, start, step, y, n);
}
int log10_array(float start, float step, float* y, int n) {
    return RangeFunction(kLog10, start, step, y, n);
}

int vinv(const float* x, int n, float* y) {
    return VectorFunction("vinv", kReciprocal, x, n, y);
}
int vsqrt(const float* x, int n, float* y) {
    return VectorFunction("vsqrt", kSquareRoot, x, n, y);
}
int vsin(const float* x, int n, float* y) {
    return VectorFunction("vsin", kSine, x, n, y);
}
int vcos(const float* x, int n, float* y) {
    return VectorFunction("vcos", kCosine, x, n, y);
}
int vlog10(const float* x, int n, float* y) {
    return VectorFunction("vlog10", kLog10, x, n, y);
}

int polar_to_xy(const float* x, int n, float* y) {
    std::vector<float> reduced;
    std::vector<size_t> not_finite;
    if (x != nullptr && n > 0) {
        const std::span<const float> pairs(x, 2 * static_cast<size_t>(n));
        for (size_t i = 1; i < pairs.size(); i += 2) {
            if (!IsLargeAngle(pairs[i])) continue;
            reduced = ReducedAngles(pairs, 1, 2, not_finite);
            x = reduced.data();
            break;
        }
    }
    const int result = RunRoutine("polar_to_xy", [&] {
        if (!Admit({{"n", n}}, {Need(n, 8), Need(n, 8)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 8));
        const uint32_t Y = Reserve(Bytes(n, 8));
        if (Call({kPolarToXy, X, Word(n), Y}) == 0) return 0;
        return CopyBack(y, Y, Bytes(n, 8));
    });
    if (result != 0 && y != nullptr) {
        // The angle's place is the pair's second word: both of its results.
        for (size_t i : not_finite) {
            y[i - 1] = std::numeric_limits<float>::quiet_NaN();
            y[i] = std::numeric_limits<float>::quiet_NaN();
        }
    }
    return result;
}

}  // extern "C"
