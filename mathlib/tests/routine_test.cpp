// Every computing routine on the simulated DSP against the same computation
// done on the host in double precision, for sizes around the hardware
// repeat (2048) and special arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "calvix.h"
#include "mathlib/tests/calvix_fixture.h"

namespace talvor::calvix::testing {
namespace {

// Sizes on both sides of the 2048-element hardware repeat. 1 and 2 are the smallest, 17 is odd,
// 2048 is exactly one repeat, and 5000 is more than two repeats (4096), so it ends partway through
// a repeat.
constexpr int kSizes[] = {1, 2, 17, 2048, 5000};
// One unit in the last place of a float relative to its value.
constexpr double kUlp = 1.0 / (1 << 23);

// A fixed seed gives the same values for the same arguments, so a failing case reruns identically.
// The mt19937 sequence is fixed by the standard, but the mapping of uniform_real_distribution may
// differ between standard libraries.
std::vector<float> Random(int n, float low, float high, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& value : v) value = uniform(generator);
    return v;
}

// Largest error of got against want, each error divided by scale(i).
double WorstError(const std::vector<float>& got, const std::vector<double>& want,
                  const std::function<double(size_t)>& scale) {
    // A size mismatch is reported, and the loop then compares only the shared prefix.
    EXPECT_EQ(got.size(), want.size());
    double worst = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        const double error = std::abs(static_cast<double>(got[i]) - want[i]) / scale(i);
        if (!(error <= worst)) worst = error;  // a NaN stays the worst
    }
    return worst;
}

// The returned function holds want by reference, so want must outlive it, and it reads want as it
// is at the time of the call. The floor keeps an expected 0 from causing a division by zero, so a
// result of exactly 0 there scores 0.
std::function<double(size_t)> Relative(const std::vector<double>& want, double floor = 1e-30) {
    return [&want, floor](size_t i) { return std::max(std::abs(want[i]), floor); };
}

using Routines = CalvixTest;

TEST_F(Routines, ElementWiseOperationsRoundOnceToTheNearestFloat) {
    struct Case {
        const char* name;
        std::function<int(const float*, const float*, int, float*)> run;
        std::function<double(double, double)> exact;
    };
    // xpcy takes c between its operands, so a lambda that captures c adapts it to the two-operand
    // shape shared by the cases. The exact form uses the same c.
    const float c = -2.75f;
    const Case cases[] = {
        {"add", add, [](double a, double b) { return a + b; }},
        {"sub", sub, [](double a, double b) { return a - b; }},
        {"vmult", vmult, [](double a, double b) { return a * b; }},
        {"xpcy",
         [c](const float* x, const float* y, int n, float* z) { return xpcy(x, c, y, n, z); },
         [c](double a, double b) { return a + c * b; }},
    };
    for (const Case& test : cases) {
        for (int n : kSizes) {
            SCOPED_TRACE(std::string(test.name) + " n=" + std::to_string(n));
            const auto x = Random(n, -100, 100, 1);
            const auto y = Random(n, -100, 100, 2);
            std::vector<float> z(static_cast<size_t>(n), std::nanf(""));
            ASSERT_EQ(test.run(x.data(), y.data(), n, z.data()), 1);
            std::vector<double> want;
            // The product of two floats fits exactly in a double (24 + 24 significand bits within
            // 53). So for vmult, want is the exact value and z must be its nearest float.
            for (int i = 0; i < n; ++i) want.push_back(test.exact(x[i], y[i]));
            // Rounding to nearest leaves at most half an ulp, which is 2^-24 relative here. The
            // 1e-12 term absorbs rounding in the double reference.
            EXPECT_LE(WorstError(z, want, Relative(want)), 0.5 * kUlp + 1e-12);
        }
    }
}

TEST_F(Routines, ScaleGivesFloatsAndIscaleCutsOrRoundsToSixteenBits) {
    for (int n : kSizes) {
        SCOPED_TRACE("n=" + std::to_string(n));
        auto x = Random(n, -1000, 1000, 3);
        // A zero input must give exactly zero, because its expected value 0 is scaled only by the
        // 1e-30 floor.
        x[0] = 0.0f;
        if (n > 1) x[1] = 1.5f;  // a tie, rounded away from zero
        std::vector<float> z(static_cast<size_t>(n));
        ASSERT_EQ(scale(x.data(), n, 3.0f, z.data()), 1);
        std::vector<double> want;
        for (float v : x) want.push_back(3.0 * v);
        EXPECT_LE(WorstError(z, want, Relative(want)), 0.5 * kUlp + 1e-12);

        std::vector<int16_t> cut(static_cast<size_t>(n)), rounded(static_cast<size_t>(n));
        // With mode 0 the product is truncated toward zero, as the cut check below requires. A
        // mode with bit 0 set rounds instead.
        ASSERT_EQ(iscale(x.data(), n, 40.0f, cut.data(), 0), 1);
        ASSERT_EQ(iscale(x.data(), n, 40.0f, rounded.data(), 3), 1);  // only bit 0 counts
        // Results saturate to the int16 range. With x up to ±1000, 40 * 1000 = 40000, which clamps
        // to 32767.
        const auto clamp = [](double v) { return std::clamp(v, -32768.0, 32767.0); };
        for (int i = 0; i < n; ++i) {
            const double exact = 40.0 * x[i];
            // std::trunc and std::round on the exact double product give the expected integer.
            // std::round sends halves away from zero.
            ASSERT_EQ(cut[i], clamp(std::trunc(exact))) << "element " << i;
            ASSERT_EQ(rounded[i], clamp(std::round(exact))) << "element " << i;
        }
    }
    // Small values: the tie 1.5 * 1 rounds to 2, is cut to 1; -2.5 to -3 and -2.
    const float ties[2] = {1.5f, -2.5f};
    int16_t cut[2], rounded[2];
    ASSERT_EQ(iscale(ties, 2, 1.0f, cut, 0), 1);
    // -2.5 separates the rounding rules: half away from zero gives -3, while round-half-to-even
    // would give -2.
    ASSERT_EQ(iscale(ties, 2, 1.0f, rounded, 1), 1);
    EXPECT_EQ(cut[0], 1);
    EXPECT_EQ(cut[1], -2);
    EXPECT_EQ(rounded[0], 2);
    EXPECT_EQ(rounded[1], -3);
}

// The bound allows one ulp of the final sum plus 1e-12 of the summed magnitudes. A float
// accumulator that rounded at each of 5000 steps could err by far more than the second term.
TEST_F(Routines, InnerProductAccumulatesWithoutIntermediateRounding) {
    for (int n : kSizes) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto x = Random(n, -10, 10, 4);
        const auto y = Random(n, -10, 10, 5);
        // Starting r as NaN makes a routine that never writes it fail, because every comparison
        // with NaN is false.
        float r = std::nanf("");
        ASSERT_EQ(inner(x.data(), y.data(), n, &r), 1);
        double sum = 0, magnitude = 0;
        for (int i = 0; i < n; ++i) {
            sum += static_cast<double>(x[i]) * y[i];
            magnitude += std::abs(static_cast<double>(x[i]) * y[i]);
        }
        EXPECT_LE(std::abs(r - sum), kUlp * std::abs(sum) + 1e-12 * magnitude);
    }
}

// a is an n by n matrix stored by rows, and b holds m vectors of length n one after another. Each
// result is the dot product of row r with vector j, stored at c[j * n + r], which is the order
// want is filled in.
TEST_F(Routines, MatrixProductOfSeveralVectors) {
    for (int n : {1, 2, 17, 40}) {
        for (int m : {1, 3}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m));
            const auto a = Random(n * n, -1, 1, 6);
            const auto b = Random(n * m, -1, 1, 7);
            std::vector<float> c(static_cast<size_t>(n * m));
            ASSERT_EQ(mmult(a.data(), b.data(), n, m, c.data()), 1);
            std::vector<double> want, magnitude;
            for (int j = 0; j < m; ++j) {
                for (int r = 0; r < n; ++r) {
                    double sum = 0, size = 0;
                    for (int k = 0; k < n; ++k) {
                        // The scale is the sum of absolute products, so cancellation in the sum
                        // does not shrink the allowed error below one ulp of the work done.
                        sum += static_cast<double>(a[n * r + k]) * b[n * j + k];
                        size += std::abs(static_cast<double>(a[n * r + k]) * b[n * j + k]);
                    }
                    want.push_back(sum);
                    magnitude.push_back(size);
                }
            }
            EXPECT_LE(WorstError(c, want, Relative(magnitude)), kUlp);
        }
    }
}

// Output j is the sum over k of d[k] * s[n + j - k], where s is x followed by h. For n = 2 and m =
// 1 that is d[0] * h[0] + d[1] * x[1], and x[0] is never read.
TEST_F(Routines, FirRunsTheCoefficientsBackwardsOverTheSamples) {
    std::vector<std::pair<int, int>> cases;  // taps n, outputs m
    for (int n : {1, 2, 17, 300})
        for (int m : {1, 2, 17, 2048, 5000})
            if (n != 300 || m != 5000) cases.emplace_back(n, m);  // the slowest case adds nothing
    // Up to 2048 taps an output is one repeat; past that the products run in pieces.
    for (int n : {2047, 2048, 2049, 4097})
        for (int m : {1, 3}) cases.emplace_back(n, m);
    for (const auto& [n, m] : cases) {
        SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m));
        const auto x = Random(n, -1, 1, 8);
        const auto h = Random(m, -1, 1, 9);
        const auto d = Random(n, -1, 1, 10);
        // s joins x and h into the single run of samples that the reference indexes.
        std::vector<float> s(x);
        s.insert(s.end(), h.begin(), h.end());
        std::vector<float> y(static_cast<size_t>(m));
        ASSERT_EQ(fir(x.data(), h.data(), m, d.data(), n, y.data()), 1);
        std::vector<double> want, magnitude;
        for (int j = 0; j < m; ++j) {
            double sum = 0, size = 0;
            for (int k = 0; k < n; ++k) {
                sum += static_cast<double>(d[k]) * s[n + j - k];
                size += std::abs(static_cast<double>(d[k]) * s[n + j - k]);
            }
            want.push_back(sum);
            magnitude.push_back(size);
        }
        EXPECT_LE(WorstError(y, want, Relative(magnitude)), kUlp);
    }
}

TEST_F(Routines, PolynomialOverARange) {
    const std::vector<float> a = {1.0f, -2.5f, 0.75f, 0.125f, -0.0625f};
    for (int n : {1, 2, 5}) {
        for (int m : kSizes) {
            SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m));
            // The points run from -3 up toward 3. With m = 5000 the step is 0.0012, and with m = 1
            // the max keeps the step at 3.
            const float start = -3.0f, step = 6.0f / static_cast<float>(std::max(m, 2));
            std::vector<float> y(static_cast<size_t>(m));
            ASSERT_EQ(poly_array(a.data(), n, start, step, y.data(), m), 1);
            std::vector<double> want, magnitude;
            for (int i = 0; i < m; ++i) {
                const double t = static_cast<double>(start) + i * static_cast<double>(step);
                double value = 0, size = 0;
                // Horner's rule runs from a[n - 1] down to a[0] and uses only the first n
                // coefficients, so n = 1 gives the constant a[0]. size runs the same rule on
                // absolute values, giving the sum of |a[k]| |t|^k.
                for (int k = n - 1; k >= 0; --k) {
                    value = value * t + a[static_cast<size_t>(k)];
                    size = size * std::abs(t) + std::abs(a[static_cast<size_t>(k)]);
                }
                want.push_back(value);
                magnitude.push_back(size);
            }
            EXPECT_LE(WorstError(y, want, Relative(magnitude)), kUlp);
        }
    }
}

// Holds one elementary function: its vector and range wrappers, its double reference, its input
// interval and its error bound.
struct FunctionCase {
    const char* name;
    int (*vector)(const float*, int, float*);
    int (*range)(float, float, float*, int);
    double (*exact)(double);
    float low, high;
    // Error allowed, relative to the larger of the result and floor (1 where
    // the result passes through 0: an absolute error there).
    double floor;
    // The largest allowed WorstError, measured against the scale set by floor.
    double tolerance;
};

double Reciprocal(double x) {
    return 1 / x;
}

// Each interval stays inside its function's domain: the reciprocal starts at 0.01, and sqrt and
// log10 start at small positive values. Floor 1 makes the sine and cosine errors absolute
// throughout, because their results never exceed 1 in size.
const FunctionCase kFunctions[] = {
    {"reciprocal", vinv, inv_array, Reciprocal, 0.01f, 1000.0f, 1e-30, kUlp},
    {"sqrt", vsqrt, sqrt_array, [](double x) { return std::sqrt(x); }, 1e-6f, 1e6f, 1e-30, kUlp},
    {"sine", vsin, sin_array, [](double x) { return std::sin(x); }, -20.0f, 20.0f, 1, kUlp},
    {"cosine", vcos, cos_array, [](double x) { return std::cos(x); }, -20.0f, 20.0f, 1, kUlp},
    {"log10", vlog10, log10_array, [](double x) { return std::log10(x); }, 1e-5f, 1e5f, 1, kUlp},
};

TEST_F(Routines, FunctionsOverAVectorAndOverARange) {
    for (const FunctionCase& f : kFunctions) {
        for (int n : kSizes) {
            SCOPED_TRACE(std::string(f.name) + " n=" + std::to_string(n));
            auto x = Random(n, f.low, f.high, 11);
            std::vector<float> y(static_cast<size_t>(n));
            ASSERT_EQ(f.vector(x.data(), n, y.data()), 1);
            std::vector<double> want;
            for (float v : x) want.push_back(f.exact(v));
            const auto scale = Relative(want, f.floor);
            const double vector_error = WorstError(y, want, scale);
            EXPECT_LE(vector_error, f.tolerance);

            // The range covers [low, high) in n equal steps. For sine with n = 2 the step is 20,
            // giving the points -20 and 0.
            const float start = f.low, step = (f.high - f.low) / static_cast<float>(n);
            ASSERT_EQ(f.range(start, step, y.data(), n), 1);
            want.clear();
            for (int i = 0; i < n; ++i)
                want.push_back(f.exact(start + i * static_cast<double>(step)));
            const auto range_scale = Relative(want, f.floor);
            const double range_error = WorstError(y, want, range_scale);
            EXPECT_LE(range_error, f.tolerance);
            // Only the largest size prints the measured errors in ulps, as a record beyond pass or
            // fail.
            if (n == 5000) {
                std::printf("%-10s worst error %.3g ulp (vector) %.3g ulp (range)\n", f.name,
                            vector_error / kUlp, range_error / kUlp);
            }
        }
    }
}

TEST_F(Routines, FunctionsAtSpecialArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        int (*vector)(const float*, int, float*);
        float x;
        float want;
    };
    const Case cases[] = {
        {vsqrt, 0.0f, 0.0f},
        {vsqrt, -4.0f, 0.0f},
        {vsqrt, 1e-30f, 1e-15f},
        {vsqrt, 4e30f, 2e15f},
        {vsqrt, 2.0f, std::sqrt(2.0f)},
        {vlog10, 0.0f, -inf},
        {vlog10, -10.0f, -inf},
        {vlog10, 1.0f, 0.0f},
        {vlog10, 1000.0f, 3.0f},
        {vlog10, 1e-30f, -30.0f},
        {vlog10, 3e38f, std::log10(3e38f)},
        {vsin, 0.0f, 0.0f},
        {vcos, 0.0f, 1.0f},
        {vsin, -0.5f, std::sin(-0.5f)},
        {vinv, 4.0f, 0.25f},
        {vinv, -8.0f, -0.125f},
    };
    for (const Case& c : cases) {
        float y = std::nanf("");
        ASSERT_EQ(c.vector(&c.x, 1, &y), 1);
        // An infinite expected value is compared exactly, because EXPECT_NEAR would subtract inf
        // from inf and get NaN.
        if (std::isinf(c.want)) {
            EXPECT_EQ(y, c.want) << "x=" << c.x;
        } else {
            // The bound is relative above 1 and an absolute 1e-7 below it.
            EXPECT_NEAR(y, c.want, 1e-7 * std::max(1.0f, std::abs(c.want))) << "x=" << c.x;
        }
    }
    // 1/0 saturates to the largest float of its sign.
    const float zero = 0.0f;
    float y = 0;
    ASSERT_EQ(vinv(&zero, 1, &y), 1);
    // The result must be finite and above 3e38, which is near the largest float (about 3.4e38).
    EXPECT_GT(y, 3e38f);
    EXPECT_FALSE(std::isinf(y));
}

// The float x converts to double exactly, so the reference is the sine of the very value passed;
// for example, 12345.678f rather than 12345.678.
TEST_F(Routines, SineOfLargeArguments) {
    std::vector<float> x;
    for (float v : {100.0f, 1000.5f, 12345.678f, 1e5f, -7.5e5f, 1e6f, 4e6f}) x.push_back(v);
    std::vector<float> s(x.size()), c(x.size());
    ASSERT_EQ(vsin(x.data(), static_cast<int>(x.size()), s.data()), 1);
    ASSERT_EQ(vcos(x.data(), static_cast<int>(x.size()), c.data()), 1);
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(s[i], std::sin(static_cast<double>(x[i])), 1.5e-7) << "x=" << x[i];
        EXPECT_NEAR(c[i], std::cos(static_cast<double>(x[i])), 1.5e-7) << "x=" << x[i];
    }
}

TEST_F(Routines, PolarToRectangular) {
    for (int n : kSizes) {
        SCOPED_TRACE("n=" + std::to_string(n));
        auto x = Random(2 * n, -10, 10, 12);
        std::vector<float> y(static_cast<size_t>(2 * n));
        // x holds pairs (r, theta), and y receives pairs (r cos theta, r sin theta).
        ASSERT_EQ(polar_to_xy(x.data(), n, y.data()), 1);
        for (int i = 0; i < n; ++i) {
            const double r = x[2 * i], theta = x[2 * i + 1];
            // The bound scales with |r|, and r may be negative.
            ASSERT_NEAR(y[2 * i], r * std::cos(theta), 2e-7 * std::abs(r)) << "pair " << i;
            ASSERT_NEAR(y[2 * i + 1], r * std::sin(theta), 2e-7 * std::abs(r)) << "pair " << i;
        }
    }
}

TEST_F(Routines, VarrayTakesStartAndStepThroughPointers) {
    const float start = 0.5f, step = 0.25f;
    float y[4];
    // Start and step are read through pointers, and CALVIX_SQRT selects the function, giving the
    // square roots of 0.5, 0.75, 1 and 1.25.
    ASSERT_EQ(varray(CALVIX_SQRT, &start, &step, y, 4), 1);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(y[i], std::sqrt(0.5f + 0.25f * i));
    // A null start makes varray return 0.
    EXPECT_EQ(varray(CALVIX_SQRT, nullptr, &step, y, 4), 0);
}

}  // namespace
}  // namespace talvor::calvix::testing
