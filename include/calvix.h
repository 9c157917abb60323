/* calvix: vector, matrix and signal routines computed by the DSP of the
 * TALVOR board. Vectors are arrays of IEEE single floats in host memory
 * (complex vectors: pairs of floats); counts are element counts.
 *
 * Every routine loads the math image the first time, places its operands in
 * DSP memory, runs its DSP routine and copies the results back. A routine
 * returns 1 when the DSP finished it, 0 when the board could not be used
 * (no driver, board held by another program), a count was negative or too
 * large for DSP memory (refused before anything is written), a transfer
 * failed or the DSP did not finish within CALVIX_TIME_LIMIT_MS (the DSP is
 * then halted and nothing is copied back). After a failure the next routine
 * loads the image again, opening the channel again when it was closed or
 * lost; calvix_error_text says why. Routines must not run on two threads at
 * once.
 *
 * The board control interface of talvor.h (TALVOR_*) and TALVOR_KvHexLoad
 * are exported by libcalvix too. */
#ifndef CALVIX_H
#define CALVIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How long a routine waits for the DSP to finish. */
#define CALVIX_TIME_LIMIT_MS 10000

/* The largest transform the twiddle tables serve. */
#define CALVIX_LARGEST_TRANSFORM 2048

/* The five function entries of the math image, for varray and vfunc. */
#define CALVIX_RECIPROCAL 0x218
#define CALVIX_SQRT 0x2AC
#define CALVIX_SINE 0x3D0
#define CALVIX_COSINE 0x464
#define CALVIX_LOG10 0x488

/* Loads the math image once and empties the work area: 1, or 0 when the
 * board cannot be used. */
int init_calvix(void);

/* Why the last routine (or init_calvix) failed, as one line a user can act
 * on: no service and what to start, the device held by which process, a
 * count too large for DSP memory, the time limit reached, a singular
 * system (gauss and tridiag return 1 with an all-NaN solution and say so
 * here). "" after a success. Valid until the next routine. */
const char* calvix_error_text(void);

/* z = x + y, x - y, x + c y, x * y element by element. */
int add(const float* x, const float* y, int n, float* z);
int sub(const float* x, const float* y, int n, float* z);
int xpcy(const float* x, float c, const float* y, int n, float* z);
int vmult(const float* x, const float* y, int n, float* z);
/* z = c x. */
int scale(const float* x, int n, float c, float* z);
/* z = c x as 16-bit integers, saturated; flag 0 cuts toward zero, flag 1
 * rounds to nearest. */
int iscale(const float* x, int n, float c, int16_t* z, int flag);
/* *r = sum of x[i] y[i]. */
int inner(const float* x, const float* y, int n, float* r);
/* c_j = A b_j for the m vectors b_j of n elements in b; a is n x n by rows. */
int mmult(const float* a, const float* b, int n, int m, float* c);
/* Normal equations of the n x m system a (by rows) with right side b:
 * c = A^T A (m x m), d = A^T b. */
int AtranA(const float* a, const float* b, int n, int m, float* c, float* d);
/* Solves a x = b (a n x n by rows) with scaled partial pivoting (each row
 * weighed against its own largest element): a2 receives the
 * factors of P a = L U (U on and above the diagonal, L's multipliers below),
 * b2 the solution, f (optional) the original row of each factor row. A
 * system singular in single precision leaves b2 all NaN (the result is
 * still 1; calvix_error_text says so). */
int gauss(const float* a, const float* b, int n, float* a2, float* b2, float* f);
/* Solves a[i] x[i-1] + b[i] x[i] + c[i] x[i+1] = d[i] without pivoting:
 * a2 = a, b2 the pivots, c2 the reduced super-diagonal, d2 the solution
 * (all NaN for a zero pivot). */
int tridiag(const float* a, const float* b, const float* c, const float* d, int n, float* a2,
            float* b2, float* c2, float* d2);
/* Complex transform of n complex elements: option > 0 forward
 * (exp(-2 pi i jk/n)), otherwise inverse (exp(+...), divided by n); n a
 * power of two up to CALVIX_LARGEST_TRANSFORM, else 0 is returned. */
int fourier(const float* x, int n, float* y, int option);
/* Real transform of n >= 2 samples: y = Re X0, Re X(n/2), Re X1, Im X1, ...;
 * option <= 0 takes that layout back to the n samples. */
int rfourier(const float* x, int n, float* y, int option);
/* y[k] = |transform of x w|^2, k < n; w may be NULL (no window). */
int spectrum(const float* x, const float* w, int n, float* y);
/* y1 = circular convolution, y2 = circular correlation of x (times w when
 * given) and h: y1[k] = sum x[j] h[(k-j) mod n], y2[k] = sum x[j] h[(j+k)
 * mod n]. */
int convolve(const float* x, const float* h, const float* w, int n, float* y1, float* y2);
/* y[j] = sum over k < n of d[k] s[n + j - k], j < m, where s is x (n
 * samples) followed by h (m samples). */
int fir(const float* x, const float* h, int m, const float* d, int n, float* y);
/* y[i] = a[0] + a[1] t + ... + a[n-1] t^(n-1), t = start + i step, i < m. */
int poly_array(const float* a, int n, float start, float step, float* y, int m);
/* y[i] = f(start + i step), i < n, f one of the function entries. */
int varray(uint32_t function, const float* start, const float* step, float* y, int n);
/* y[i] = f(x[i]). */
int vfunc(uint32_t function, const float* x, int n, float* y);
int inv_array(float start, float step, float* y, int n);
int sqrt_array(float start, float step, float* y, int n);
int sin_array(float start, float step, float* y, int n);
int cos_array(float start, float step, float* y, int n);
int log10_array(float start, float step, float* y, int n);
int vinv(const float* x, int n, float* y);
int vsqrt(const float* x, int n, float* y);
/* The sine and cosine (here and in sin_array, cos_array, vfunc and
 * polar_to_xy) reduce angles of magnitude 2^22 and more on the host first,
 * so every result lies in [-1, 1]; infinite and NaN angles give NaN. */
int vsin(const float* x, int n, float* y);
int vcos(const float* x, int n, float* y);
int vlog10(const float* x, int n, float* y);
/* n (r, theta) pairs to (r cos theta, r sin theta) pairs. */
int polar_to_xy(const float* x, int n, float* y);
/* y[i] = x linearly interpolated at i (n-1)/(m-1); n = 0 is refused (0,
 * y untouched). */
int interpolate(const float* x, int n, float* y, int m);
/* Natural cubic spline through (x[i], y[i]), n >= 2 knots strictly
 * ascending (others are refused: 0, nothing written): per interval c1 + c2 d
 * + c3 d^2 + c4 d^3 and c5 the second derivative; u gets m places from
 * x[0] to x[n-1], v the spline (p = 0), its slope (1) or curvature (2). */
int spline(const float* x, const float* y, float* c1, float* c2, float* c3, float* c4, float* c5,
           float* u, float* v, int n, int m, int p);
/* Wait states of every later routine: a and b (0 to 3) pick the codes. */
int set_waits(int a, int b);

#ifdef __cplusplus
}
#endif

#endif
