// The exported routines: each places its operands in the order of its
// table row, builds its parameter block, runs it and copies back.
#include <cstdint>

#include "calvix.h"
#include "mathlib/dsp_call.h"
#include "mathlib/math_image.h"

namespace talvor::calvix {
namespace {

// Bytes of count elements of size bytes; a count below 1 places nothing.
// Counts that are products of two ints are formed in 64 bits.
uint32_t Bytes(int64_t count, uint32_t size) {
    return count > 0 ? static_cast<uint32_t>(count * size) : 0;
}

uint32_t Word(int64_t value) {
    return static_cast<uint32_t>(value);
}

int64_t Product(int a, int b) {
    return static_cast<int64_t>(a) * b;
}

// The routines of the blocks n, X, Y, Z with a 4n result.
int ElementWise(Entry entry, const float* x, const float* y, int n, float* z) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t Y = Place(y, Bytes(n, 4));
    const uint32_t Z = Reserve(Bytes(n, 4));
    if (Call({entry, Word(n), X, Y, Z}) == 0) return 0;
    return CopyBack(z, Z, Bytes(n, 4));
}

// The twiddle tables serve transforms of 2^L points, L from 0 to 11.
bool TransformSize(int n) {
    return n >= 1 && n <= kLargestTransform && (n & (n - 1)) == 0;
}

int RangeFunction(uint32_t function, float start, float step, float* y, int n) {
    return varray(function, &start, &step, y, n);
}

}  // namespace
}  // namespace talvor::calvix

using namespace talvor::calvix;

extern "C" {

int init_calvix(void) {
    return Init() ? 1 : 0;
}

int add(const float* x, const float* y, int n, float* z) {
    return ElementWise(kAdd, x, y, n, z);
}

int sub(const float* x, const float* y, int n, float* z) {
    return ElementWise(kSub, x, y, n, z);
}

int vmult(const float* x, const float* y, int n, float* z) {
    return ElementWise(kVmult, x, y, n, z);
}

int xpcy(const float* x, float c, const float* y, int n, float* z) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t Y = Place(y, Bytes(n, 4));
    const uint32_t Z = Reserve(Bytes(n, 4));
    if (Call({kXpcy, X, Bits(c), Y, Word(n), Z}) == 0) return 0;
    return CopyBack(z, Z, Bytes(n, 4));
}

int scale(const float* x, int n, float c, float* z) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    if (Call({kScale, Word(n), X, Bits(c), 3}) == 0) return 0;
    return CopyBack(z, X, Bytes(n, 4));
}

int iscale(const float* x, int n, float c, int16_t* z, int flag) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    if (Call({kScale, Word(n), X, Bits(c), Word(flag & 1)}) == 0) return 0;
    return CopyBack(z, X, Bytes(n, 2));
}

int inner(const float* x, const float* y, int n, float* r) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t Y = Place(y, Bytes(n, 4));
    const uint32_t R = Reserve(Bytes(n, 4));
    if (Call({kInner, Word(n), X, Y, R}) == 0) return 0;
    return CopyBack(r, R, 4);
}

int mmult(const float* a, const float* b, int n, int m, float* c) {
    if (!Init()) return 0;
    const uint32_t A = Place(a, Bytes(Product(n, n), 4));
    const uint32_t B = Place(b, Bytes(Product(n, m), 4));
    const uint32_t C = Reserve(Bytes(Product(n, m), 4));
    if (Call({kMmult, A, B, C, Word(n), Word(m), Word(Product(n, n)), Word(Product(n, m))}) == 0)
        return 0;
    return CopyBack(c, C, Bytes(Product(n, m), 4));
}

int AtranA(const float* a, const float* b, int n, int m, float* c, float* d) {
    if (!Init()) return 0;
    const uint32_t A = Place(a, Bytes(Product(n, m), 4));
    const uint32_t B = Place(b, Bytes(n, 4));
    const uint32_t C = Reserve(Bytes(Product(m, m), 4));
    const uint32_t D = Reserve(Bytes(m, 4));
    if (Call({kAtranA, A, B, C, D, Word(n), Word(m), Word(Product(n, m)), Word(Product(m, m))}) ==
        0)
        return 0;
    const int copied = CopyBack(c, C, Bytes(Product(m, m), 4));
    return CopyBack(d, D, Bytes(m, 4)) & copied;
}

int gauss(const float* a, const float* b, int n, float* a2, float* b2, float* f) {
    if (!Init()) return 0;
    const uint32_t A = Place(a, Bytes(Product(n, n), 4));
    const uint32_t B = Place(b, Bytes(n, 4));
    const uint32_t F = f != nullptr ? Place(f, Bytes(n, 4)) : 0;
    if (Call({kGauss, Word(n), Word(Product(n, n)), A, B, F}) == 0) return 0;
    int copied = CopyBack(a2, A, Bytes(Product(n, n), 4));
    copied &= CopyBack(b2, B, Bytes(n, 4));
    if (f != nullptr) copied &= CopyBack(f, F, Bytes(n, 4));
    return copied;
}

int tridiag(const float* a, const float* b, const float* c, const float* d, int n, float* a2,
            float* b2, float* c2, float* d2) {
    if (!Init()) return 0;
    const uint32_t A = Place(a, Bytes(n, 4));
    const uint32_t B = Place(b, Bytes(n, 4));
    const uint32_t C = Place(c, Bytes(n, 4));
    const uint32_t D = Place(d, Bytes(n, 4));
    if (Call({kTridiag, Word(n), A, B, C, D}) == 0) return 0;
    int copied = CopyBack(a2, A, Bytes(n, 4));
    copied &= CopyBack(b2, B, Bytes(n, 4));
    copied &= CopyBack(c2, C, Bytes(n, 4));
    return CopyBack(d2, D, Bytes(n, 4)) & copied;
}

int fourier(const float* x, int n, float* y, int option) {
    if (!TransformSize(n)) return 0;
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 8));
    if (Call({kFourier, X, Word(n), Word(option)}) == 0) return 0;
    return CopyBack(y, X, Bytes(n, 8));
}

int rfourier(const float* x, int n, float* y, int option) {
    if (n < 2 || !TransformSize(n)) return 0;
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    if (Call({kRealFourier, X, Word(n), Word(option)}) == 0) return 0;
    return CopyBack(y, X, Bytes(n, 4));
}

int spectrum(const float* x, const float* w, int n, float* y) {
    if (!TransformSize(n)) return 0;
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t W = w != nullptr ? Place(w, Bytes(n, 4)) : 0;
    if (Call({kSpectrum, X, Word(n), 1, W}) == 0) return 0;
    return CopyBack(y, X, Bytes(n, 4));
}

int convolve(const float* x, const float* h, const float* w, int n, float* y1, float* y2) {
    if (!Init()) return 0;
    const uint32_t T = Reserve(Bytes(n, 8));
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t H = Place(h, Bytes(n, 4));
    // Without a window the area is still reserved, left as it is.
    const uint32_t W = Place(w, Bytes(n, 4));
    // The fourth word is not set by the host; 0 keeps it from carrying a
    // value of an earlier call.
    if (Call({kConvolve, T, Word(n), 0, X, H, W, w != nullptr ? 1u : 0u}) == 0) return 0;
    const int copied = CopyBack(y1, X, Bytes(n, 4));
    return CopyBack(y2, H, Bytes(n, 4)) & copied;
}

int fir(const float* x, const float* h, int m, const float* d, int n, float* y) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    Place(h, Bytes(m, 4));  // the DSP finds it right after X
    const uint32_t D = Place(d, Bytes(n, 4));
    const uint32_t Y = Reserve(Bytes(m, 4));
    if (Call({kFir, X, Word(m), D, Word(n), Y}) == 0) return 0;
    return CopyBack(y, Y, Bytes(m, 4));
}

int poly_array(const float* a, int n, float start, float step, float* y, int m) {
    if (!Init()) return 0;
    const uint32_t A = Place(a, Bytes(n, 4));
    const uint32_t Y = Reserve(Bytes(m, 4));
    if (Call({kPolyArray, Word(n), A, Word(m), Y, Bits(start), Bits(step)}) == 0) return 0;
    return CopyBack(y, Y, Bytes(m, 4));
}

int varray(uint32_t function, const float* start, const float* step, float* y, int n) {
    if (start == nullptr || step == nullptr) return 0;
    if (!Init()) return 0;
    const uint32_t Y = Reserve(Bytes(n, 4));
    if (Call({kVarray, function, Word(n), Y, Bits(*start), Bits(*step)}) == 0) return 0;
    return CopyBack(y, Y, Bytes(n, 4));
}

int vfunc(uint32_t function, const float* x, int n, float* y) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    if (Call({kVfunc, function, X, Word(n)}) == 0) return 0;
    return CopyBack(y, X, Bytes(n, 4));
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
    return vfunc(kReciprocal, x, n, y);
}
int vsqrt(const float* x, int n, float* y) {
    return vfunc(kSquareRoot, x, n, y);
}
int vsin(const float* x, int n, float* y) {
    return vfunc(kSine, x, n, y);
}
int vcos(const float* x, int n, float* y) {
    return vfunc(kCosine, x, n, y);
}
int vlog10(const float* x, int n, float* y) {
    return vfunc(kLog10, x, n, y);
}

int polar_to_xy(const float* x, int n, float* y) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 8));
    const uint32_t Y = Reserve(Bytes(n, 8));
    if (Call({kPolarToXy, X, Word(n), Y}) == 0) return 0;
    return CopyBack(y, Y, Bytes(n, 8));
}

int interpolate(const float* x, int n, float* y, int m) {
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t Y = Reserve(Bytes(m, 4));
    if (Call({kInterpolate, X, Word(n), Y, Word(m)}) == 0) return 0;
    return CopyBack(y, Y, Bytes(m, 4));
}

int spline(const float* x, const float* y, float* c1, float* c2, float* c3, float* c4, float* c5,
           float* u, float* v, int n, int m, int p) {
    if (n < 2 || m < 1) return 0;  // a spline needs two knots and one place
    if (!Init()) return 0;
    const uint32_t X = Place(x, Bytes(n, 4));
    const uint32_t Y = Place(y, Bytes(n, 4));
    const uint32_t C1 = Reserve(Bytes(n, 4));
    const uint32_t C2 = Reserve(Bytes(n, 4));
    const uint32_t C3 = Reserve(Bytes(n, 4));
    const uint32_t C4 = Reserve(Bytes(n, 4));
    const uint32_t C5 = Reserve(Bytes(n, 4));
    const uint32_t U = Reserve(Bytes(m, 4));
    const uint32_t V = Reserve(Bytes(m, 4));
    if (Call({kSpline, X, Y, C1, C2, C3, C4, C5, U, V, Word(n), Word(m), Word(p)}) == 0) return 0;
    int copied = CopyBack(c1, C1, Bytes(n, 4));
    copied &= CopyBack(c2, C2, Bytes(n, 4));
    copied &= CopyBack(c3, C3, Bytes(n, 4));
    copied &= CopyBack(c4, C4, Bytes(n, 4));
    copied &= CopyBack(c5, C5, Bytes(n, 4));
    copied &= CopyBack(u, U, Bytes(m, 4));
    return CopyBack(v, V, Bytes(m, 4)) & copied;
}

int set_waits(int a, int b) {
    if (!Init()) return 0;
    return Call({kSetWaits, Word(a), Word(b)});
}

}  // extern "C"
