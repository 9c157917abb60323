// The vector, matrix, solver, transform, interpolation and spline routines:
// each checks its counts, places its operands in the order of its table
// row, builds its parameter block, runs it and copies back.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "calvix.h"
#include "mathlib/dsp_call.h"
#include "mathlib/math_image.h"
#include "mathlib/routine_support.h"
#include "talvor.h"

namespace talvor::calvix {
namespace {

// The DSP routine of a transform works past its operand, aligned to the
// operand's size: room for all of it.
uint64_t TransformScratch(int n) {
    // Thirty-two bytes per point, four times the 8 bytes of a complex point; n = 2048 gives 65536
    // bytes. Admit only counts this as scratch and nothing is placed there, so a transform whose
    // scratch would run past kWorkAreaEnd is refused before anything is written.
    return Need(n, 32);
}

// The routines of the blocks n, X, Y, Z with a 4n result.
int ElementWise(const char* name, Entry entry, const float* x, const float* y, int n, float* z) {
    // The lambda captures by reference, so when RunRoutine runs it a second time on a new channel,
    // it places the same caller buffers again.
    return RunRoutine(name, [&] {
        // Three 4n blocks are counted although only X and Y are written; for n = 1000 that is
        // 12000 bytes of the work area.
        if (!Admit({{"n", n}}, {Need(n, 4), Need(n, 4), Need(n, 4)})) return 0;
        if (!Init()) return 0;
        // X and Y lie back to back, so Call writes them in one joined transfer while 8n stays
        // within 256 KiB (n up to 32768). Z is reserved but never written.
        const uint32_t X = Place(x, Bytes(n, 4));
        const uint32_t Y = Place(y, Bytes(n, 4));
        const uint32_t Z = Reserve(Bytes(n, 4));
        if (Call({entry, Word(n), X, Y, Z}) == 0) return 0;
        // A null z skips the read and still gives 1.
        return CopyBack(z, Z, Bytes(n, 4));
    });
}

// The twiddle tables serve transforms of 2^L points, L from 0 to 11.
bool TransformSize(const char* routine, int n, int least) {
    // A power of two has one bit set, so n & (n - 1) is 0: 1024 & 1023 = 0, but 12 & 11 = 8. Zero
    // also passes that test, which is why n >= least is checked too, and least is at least 1.
    if (n >= least && n <= kLargestTransform && (n & (n - 1)) == 0) return true;
    Refuse(routine, "n = " + std::to_string(n) + " is not a power of two from " +
                        std::to_string(least) + " to " + std::to_string(kLargestTransform));
    return false;
}

// A result the DSP marks with NaN (a singular system) is no transfer
// failure, but still a reason to give.
void NoteSingular(const char* routine, const float* solution, uint32_t dsp_address, int n) {
    // With no elements there is nothing to look at, and nothing is read from the board.
    if (n < 1) return;
    float first = 0.0f;
    // When the caller gave the buffer, CopyBack has already filled it. Otherwise the first word is
    // fetched with one 4-byte read from the DSP address.
    if (solution != nullptr) {
        first = solution[0];
    } else if (TALVOR_Get(dsp_address, &first, 4) == 0) {
        // A failed read leaves no note, and the routine's return value is not changed.
        return;
    }
    // Only the first element is tested, and it stands for the whole solution.
    if (std::isnan(first)) {
        // The routine still returns 1 here, so ErrorText is not empty after this success.
        SetError(std::string(routine) +
                 ": singular system: a pivot vanished in single precision, the solution is all "
                 "NaN");
    }
}

}  // namespace
}  // namespace talvor::calvix

using namespace talvor::calvix;

extern "C" {

int init_calvix(void) {
    // Init's bool becomes 1 or 0. A channel found broken before the DSP was started is opened and
    // loaded once more by RunRoutine.
    return RunRoutine("init_calvix", [] { return Init(); });
}

const char* calvix_error_text(void) {
    // The pointer refers to the library's error string, which the next routine clears or replaces.
    return ErrorText().c_str();
}

int add(const float* x, const float* y, int n, float* z) {
    return ElementWise("add", kAdd, x, y, n, z);
}

int sub(const float* x, const float* y, int n, float* z) {
    return ElementWise("sub", kSub, x, y, n, z);
}

int vmult(const float* x, const float* y, int n, float* z) {
    return ElementWise("vmult", kVmult, x, y, n, z);
}

int xpcy(const float* x, float c, const float* y, int n, float* z) {
    return RunRoutine("xpcy", [&] {
        if (!Admit({{"n", n}}, {Need(n, 4), Need(n, 4), Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        const uint32_t Y = Place(y, Bytes(n, 4));
        const uint32_t Z = Reserve(Bytes(n, 4));
        // The block order differs from ElementWise (X, c, Y, n, Z), so xpcy builds its own.
        if (Call({kXpcy, X, Bits(c), Y, Word(n), Z}) == 0) return 0;
        return CopyBack(z, Z, Bytes(n, 4));
    });
}

int scale(const float* x, int n, float c, float* z) {
    return RunRoutine("scale", [&] {
        if (!Admit({{"n", n}}, {Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        // The result is read back from X's own address, so no result area is reserved.
        if (Call({kScale, Word(n), X, Bits(c), 3}) == 0) return 0;
        return CopyBack(z, X, Bytes(n, 4));
    });
}

int iscale(const float* x, int n, float c, int16_t* z, int flag) {
    return RunRoutine("iscale", [&] {
        if (!Admit({{"n", n}}, {Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        // Only the low bit of flag reaches the DSP. The copy takes 2n bytes from X, where the
        // 16-bit results are read back.
        if (Call({kScale, Word(n), X, Bits(c), Word(flag & 1)}) == 0) return 0;
        return CopyBack(z, X, Bytes(n, 2));
    });
}

int inner(const float* x, const float* y, int n, float* r) {
    return RunRoutine("inner", [&] {
        if (!Admit({{"n", n}}, {Need(n, 4), Need(n, 4), Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        const uint32_t Y = Place(y, Bytes(n, 4));
        const uint32_t R = Reserve(Bytes(n, 4));
        if (Call({kInner, Word(n), X, Y, R}) == 0) return 0;
        // Only the first word of R is read, 4 bytes, even when n is 0.
        return CopyBack(r, R, 4);
    });
}

int mmult(const float* a, const float* b, int n, int m, float* c) {
    return RunRoutine("mmult", [&] {
        // Products are formed in 64 bits, so n = m = 50000 gives 10^10 bytes and is refused rather
        // than wrapping in int. Negative counts are refused before the sizes matter.
        if (!Admit({{"n", n}, {"m", m}},
                   {Need(Product(n, n), 4), Need(Product(n, m), 4), Need(Product(n, m), 4)}))
            return 0;
        if (!Init()) return 0;
        const uint32_t A = Place(a, Bytes(Product(n, n), 4));
        const uint32_t B = Place(b, Bytes(Product(n, m), 4));
        const uint32_t C = Reserve(Bytes(Product(n, m), 4));
        // Besides n and m, the block carries the element counts n*n and n*m.
        if (Call({kMmult, A, B, C, Word(n), Word(m), Word(Product(n, n)), Word(Product(n, m))}) ==
            0)
            return 0;
        return CopyBack(c, C, Bytes(Product(n, m), 4));
    });
}

int AtranA(const float* a, const float* b, int n, int m, float* c, float* d) {
    return RunRoutine("AtranA", [&] {
        if (!Admit({{"n", n}, {"m", m}},
                   {Need(Product(n, m), 4), Need(n, 4), Need(Product(m, m), 4), Need(m, 4)}))
            return 0;
        if (!Init()) return 0;
        const uint32_t A = Place(a, Bytes(Product(n, m), 4));
        const uint32_t B = Place(b, Bytes(n, 4));
        const uint32_t C = Reserve(Bytes(Product(m, m), 4));
        const uint32_t D = Reserve(Bytes(m, 4));
        if (Call({kAtranA, A, B, C, D, Word(n), Word(m), Word(Product(n, m)),
                  Word(Product(m, m))}) == 0)
            return 0;
        const int copied = CopyBack(c, C, Bytes(Product(m, m), 4));
        // The bitwise & runs both copies even when the first fails, and gives 1 only when both
        // succeed.
        return CopyBack(d, D, Bytes(m, 4)) & copied;
    });
}

int gauss(const float* a, const float* b, int n, float* a2, float* b2, float* f) {
    return RunRoutine("gauss", [&] {
        // The DSP keeps each row's scale in 4n bytes past the last operand.
        if (!Admit({{"n", n}}, {Need(Product(n, n), 4), Need(n, 4), f ? Need(n, 4) : 0},
                   Need(n, 4)))
            return 0;
        if (!Init()) return 0;
        const uint32_t A = Place(a, Bytes(Product(n, n), 4));
        const uint32_t B = Place(b, Bytes(n, 4));
        // Without f the block carries 0 in F's place.
        const uint32_t F = f != nullptr ? Place(f, Bytes(n, 4)) : 0;
        // The reservation sits after the last operand, so the row scales the DSP keeps there fall
        // inside the admitted work area.
        Reserve(Bytes(n, 4));
        if (Call({kGauss, Word(n), Word(Product(n, n)), A, B, F}) == 0) return 0;
        // The reduced matrix and the solution come back from A and B, which the DSP overwrote.
        int copied = CopyBack(a2, A, Bytes(Product(n, n), 4));
        copied &= CopyBack(b2, B, Bytes(n, 4));
        if (f != nullptr) copied &= CopyBack(f, F, Bytes(n, 4));
        // The check runs only after every copy succeeded, so a failed transfer's error is not
        // replaced.
        if (copied != 0) NoteSingular("gauss", b2, B, n);
        return copied;
    });
}

int tridiag(const float* a, const float* b, const float* c, const float* d, int n, float* a2,
            float* b2, float* c2, float* d2) {
    return RunRoutine("tridiag", [&] {
        if (!Admit({{"n", n}}, {Need(n, 4), Need(n, 4), Need(n, 4), Need(n, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t A = Place(a, Bytes(n, 4));
        const uint32_t B = Place(b, Bytes(n, 4));
        const uint32_t C = Place(c, Bytes(n, 4));
        const uint32_t D = Place(d, Bytes(n, 4));
        // The four arrays are worked in place, and each comes back from its own address.
        if (Call({kTridiag, Word(n), A, B, C, D}) == 0) return 0;
        int copied = CopyBack(a2, A, Bytes(n, 4));
        copied &= CopyBack(b2, B, Bytes(n, 4));
        copied &= CopyBack(c2, C, Bytes(n, 4));
        copied &= CopyBack(d2, D, Bytes(n, 4));
        if (copied != 0) NoteSingular("tridiag", d2, D, n);
        return copied;
    });
}

int fourier(const float* x, int n, float* y, int option) {
    return RunRoutine("fourier", [&] {
        // The size is checked before Admit, so a wrong size is reported as such and never as too
        // little memory.
        if (!TransformSize("fourier", n, 1)) return 0;
        if (!Admit({{"n", n}}, {Need(n, 8)}, TransformScratch(n))) return 0;
        if (!Init()) return 0;
        // n complex points, 8 bytes each; the transform comes back from the same address.
        const uint32_t X = Place(x, Bytes(n, 8));
        if (Call({kFourier, X, Word(n), Word(option)}) == 0) return 0;
        return CopyBack(y, X, Bytes(n, 8));
    });
}

int rfourier(const float* x, int n, float* y, int option) {
    return RunRoutine("rfourier", [&] {
        // A real transform needs at least two points.
        if (!TransformSize("rfourier", n, 2)) return 0;
        if (!Admit({{"n", n}}, {Need(n, 4)}, TransformScratch(n))) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        if (Call({kRealFourier, X, Word(n), Word(option)}) == 0) return 0;
        return CopyBack(y, X, Bytes(n, 4));
    });
}

int spectrum(const float* x, const float* w, int n, float* y) {
    return RunRoutine("spectrum", [&] {
        if (!TransformSize("spectrum", n, 1)) return 0;
        if (!Admit({{"n", n}}, {Need(n, 4), w ? Need(n, 4) : 0}, TransformScratch(n))) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        // Without a window the block carries 0 in W's place.
        const uint32_t W = w != nullptr ? Place(w, Bytes(n, 4)) : 0;
        if (Call({kSpectrum, X, Word(n), 1, W}) == 0) return 0;
        return CopyBack(y, X, Bytes(n, 4));
    });
}

int convolve(const float* x, const float* h, const float* w, int n, float* y1, float* y2) {
    return RunRoutine("convolve", [&] {
        if (!Admit({{"n", n}}, {Need(n, 8), Need(n, 4), Need(n, 4), Need(n, 4)})) return 0;
        if (!Init()) return 0;
        // T is reserved first, at the start of the work area, ahead of X, H and W. Admit counts
        // its 8n bytes with the three 4n blocks.
        const uint32_t T = Reserve(Bytes(n, 8));
        const uint32_t X = Place(x, Bytes(n, 4));
        const uint32_t H = Place(h, Bytes(n, 4));
        // Without a window the area is still reserved, left as it is.
        const uint32_t W = Place(w, Bytes(n, 4));
        // The fourth word is not set by the host; 0 keeps it from carrying a
        // value of an earlier call.
        if (Call({kConvolve, T, Word(n), 0, X, H, W, w != nullptr ? 1u : 0u}) == 0) return 0;
        const int copied = CopyBack(y1, X, Bytes(n, 4));
        // The results come back from X and H; the & keeps both copies running.
        return CopyBack(y2, H, Bytes(n, 4)) & copied;
    });
}

int fir(const float* x, const float* h, int m, const float* d, int n, float* y) {
    return RunRoutine("fir", [&] {
        if (!Admit({{"m", m}, {"n", n}}, {Need(n, 4), Need(m, 4), Need(n, 4), Need(m, 4)}))
            return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        // The address is not in the block, so nothing may be placed between X and h.
        Place(h, Bytes(m, 4));  // the DSP finds it right after X
        const uint32_t D = Place(d, Bytes(n, 4));
        // The output holds m values, the length of h, not n.
        const uint32_t Y = Reserve(Bytes(m, 4));
        if (Call({kFir, X, Word(m), D, Word(n), Y}) == 0) return 0;
        return CopyBack(y, Y, Bytes(m, 4));
    });
}

int poly_array(const float* a, int n, float start, float step, float* y, int m) {
    return RunRoutine("poly_array", [&] {
        if (!Admit({{"n", n}, {"m", m}}, {Need(n, 4), Need(m, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t A = Place(a, Bytes(n, 4));
        const uint32_t Y = Reserve(Bytes(m, 4));
        // start and step go into the block as raw 32-bit float patterns.
        if (Call({kPolyArray, Word(n), A, Word(m), Y, Bits(start), Bits(step)}) == 0) return 0;
        return CopyBack(y, Y, Bytes(m, 4));
    });
}

int interpolate(const float* x, int n, float* y, int m) {
    return RunRoutine("interpolate", [&] {
        // Without samples there is nothing to interpolate: y is left alone
        // rather than filled with whatever DSP memory holds.
        if (n == 0) return Refuse("interpolate", "n = 0: no samples to interpolate");
        if (!Admit({{"n", n}, {"m", m}}, {Need(n, 4), Need(m, 4)})) return 0;
        if (!Init()) return 0;
        const uint32_t X = Place(x, Bytes(n, 4));
        const uint32_t Y = Reserve(Bytes(m, 4));
        if (Call({kInterpolate, X, Word(n), Y, Word(m)}) == 0) return 0;
        return CopyBack(y, Y, Bytes(m, 4));
    });
}

int spline(const float* x, const float* y, float* c1, float* c2, float* c3, float* c4, float* c5,
           float* u, float* v, int n, int m, int p) {
    return RunRoutine("spline", [&] {
        // A spline needs two knots and one place.
        if (n < 2 || m < 1) {
            // The checks run in this order: counts, pointers, knot order, then DSP memory, and
            // none of them writes to the board.
            return Refuse("spline", "n = " + std::to_string(n) + ", m = " + std::to_string(m) +
                                        ": a spline needs n >= 2 knots and m >= 1 places");
        }
        if (x == nullptr || y == nullptr) return Refuse("spline", "x and y must be given");
        // Repeated or descending knots make intervals of no or negative
        // width, whose coefficients are meaningless.
        for (int i = 0; i + 1 < n; ++i) {
            // The negated comparison also catches NaN knots; x = {0, 1, 1} is refused at i = 1.
            if (!(x[i] < x[i + 1])) {
                char knots[96];
                // snprintf truncates within the 96 bytes, and each float is printed as a double.
                std::snprintf(knots, sizeof knots, "x[%d] = %g, x[%d] = %g", i, x[i], i + 1,
                              x[i + 1]);
                return Refuse("spline",
                              std::string("the knots are not strictly ascending (") + knots + ")");
            }
        }
        if (!Admit({{"n", n}, {"m", m}},
                   {Need(n, 4), Need(n, 4), Need(n, 20), Need(m, 4), Need(m, 4)}))
            return 0;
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
        if (Call({kSpline, X, Y, C1, C2, C3, C4, C5, U, V, Word(n), Word(m), Word(p)}) == 0)
            return 0;
        int copied = CopyBack(c1, C1, Bytes(n, 4));
        copied &= CopyBack(c2, C2, Bytes(n, 4));
        copied &= CopyBack(c3, C3, Bytes(n, 4));
        copied &= CopyBack(c4, C4, Bytes(n, 4));
        copied &= CopyBack(c5, C5, Bytes(n, 4));
        copied &= CopyBack(u, U, Bytes(m, 4));
        // Every copy runs even after one fails; the result is 1 only when all seven succeed.
        return CopyBack(v, V, Bytes(m, 4)) & copied;
    });
}

int set_waits(int a, int b) {
    return RunRoutine("set_waits", [&] {
        if (!Init()) return 0;
        // Nothing is placed. The two values travel in the block, and Call's completion value, or
        // 0, is returned unchanged.
        return Call({kSetWaits, Word(a), Word(b)});
    });
}

}  // extern "C"
