// The transforms against a direct evaluation of their sums on the host.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "calvix.h"
#include "mathlib/tests/calvix_fixture.h"

namespace talvor::calvix::testing {
namespace {

using Complex = std::complex<double>;

// Returns 2n floats as interleaved real and imaginary parts, uniform in [-1, 1), and the same for
// the same seed, so a failure repeats; the real-input tests take only the first n floats.
std::vector<float> RandomComplex(int n, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::vector<float> v(static_cast<size_t>(2 * n));
    for (float& value : v) value = uniform(generator);
    return v;
}

// The transform's sum, directly, in double precision.
std::vector<Complex> Dft(const std::vector<float>& x, int n, double sign) {
    std::vector<Complex> y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        Complex sum = 0;
        for (int j = 0; j < n; ++j) {
            // The product j*k is reduced mod n before it is scaled, so the angle stays within one
            // turn and cos and sin keep full precision: for n = 2048, j = k = 2047 gives 4190209 %
            // 2048 = 1, an angle of sign * 2pi/2048; sign -1 is the forward direction.
            const double angle = sign * 2 * std::numbers::pi * ((static_cast<long>(j) * k) % n) / n;
            // Sample j sits at x[2j] (real) and x[2j + 1] (imaginary).
            sum += Complex(x[2 * j], x[2 * j + 1]) * Complex(std::cos(angle), std::sin(angle));
        }
        y[static_cast<size_t>(k)] = sum;
    }
    return y;
}

using Transforms = CalvixTest;

TEST_F(Transforms, ForwardAndInverseMatchTheDirectSums) {
    // Doubling from 1 covers every power-of-two size up to the largest, the trivial n = 1
    // included.
    for (int n = 1; n <= CALVIX_LARGEST_TRANSFORM; n *= 2) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto x = RandomComplex(n, static_cast<unsigned>(n));
        // From the sign and scale below, option 1 is checked as the forward transform and both 0
        // and -1 as the inverse with its 1/n.
        for (int option : {1, 0, -1}) {
            std::vector<float> y(x.size());
            // A return of 1 is success; a failed call stops this size at once, since y would hold
            // nothing to compare.
            ASSERT_EQ(fourier(x.data(), n, y.data(), option), 1);
            const auto want = Dft(x, n, option > 0 ? -1 : 1);
            const double scale = option > 0 ? 1.0 : 1.0 / n;
            // Error relative to the norm of the input, which bounds every
            // output: a few float roundings per stage.
            double norm = 0;
            for (float v : x) norm += static_cast<double>(v) * v;
            norm = std::sqrt(norm);
            double worst = 0;
            for (int k = 0; k < n; ++k) {
                const Complex got(y[2 * k], y[2 * k + 1]);
                // Scaling the bound by the same 1/n as the inverse's output lets one relative
                // figure serve both directions.
                worst = std::max(worst, std::abs(got - want[k] * scale) / (norm * scale));
            }
            // One allowance per stage: n = 1024 allows 2e-7 * 11 = 2.2e-6 of the input's norm.
            EXPECT_LE(worst, 2e-7 * (1 + std::log2(n))) << "option " << option;
        }
    }
}

// A unit impulse at j gives y[k] = exp(-+2 pi i jk/n): with j = 1 and
// j = n - 1 every twiddle factor of the stages, and of both directions,
// shows in the output on its own, so a wrong or badly rounded table entry
// (or a butterfly that uses the wrong one) cannot hide in a sum.
TEST_F(Transforms, AnImpulseGivesEveryTwiddleFactor) {
    for (int n : {2, 4, 8, 64, CALVIX_LARGEST_TRANSFORM}) {
        // For n = 2 all three places are the same sample, 1; for larger n they test the smallest,
        // largest and half-turn steps.
        for (int j : {1, n - 1, n / 2}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " j=" + std::to_string(j));
            std::vector<float> x(static_cast<size_t>(2 * n), 0.0f);
            // A single real 1 at sample j and zeros elsewhere.
            x[static_cast<size_t>(2 * j)] = 1.0f;
            for (int option : {1, -1}) {
                std::vector<float> y(x.size());
                ASSERT_EQ(fourier(x.data(), n, y.data(), option), 1);
                const double sign = option > 0 ? -1 : 1;
                const double scale = option > 0 ? 1.0 : 1.0 / n;
                double worst = 0;
                for (int k = 0; k < n; ++k) {
                    const double angle =
                        sign * 2 * std::numbers::pi * ((static_cast<long>(j) * k) % n) / n;
                    // Each inverse output is exp(+i angle) / n, so the wanted point has magnitude
                    // scale and not 1.
                    const Complex want = std::polar(scale, angle);
                    // Dividing by scale measures the inverse's error in units of its own 1/n
                    // outputs.
                    worst =
                        std::max(worst, std::abs(Complex(y[2 * k], y[2 * k + 1]) - want) / scale);
                }
                // A few ulp of 1: the table entry (at most L/2 ulp) and
                // the roundings of the stages.
                EXPECT_LE(worst, 4e-7) << "option " << option;
            }
        }
    }
}

// An input with a large mean: its DC bin, n times the mean, carries a few
// ulp of its own size, more than the figure relative to the input's norm
// allows; the bound relative to the sum of the input's magnitudes holds for
// every input, this one included.
TEST_F(Transforms, ALargeMeanStaysWithinTheBoundForAllInputs) {
    for (int n : {16, 256, 2048}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        auto x = RandomComplex(n, 91);
        // Every real part moves up by 1000, so the DC bin is about 1000n, near 2.05e6 for n =
        // 2048, while the other bins stay small.
        for (int j = 0; j < n; ++j) x[2 * j] += 1000.0f;
        double magnitudes = 0;
        // The sum of magnitudes bounds every |y_k|, so it is the reference that holds for any
        // input.
        for (int j = 0; j < n; ++j) magnitudes += std::hypot(x[2 * j], x[2 * j + 1]);
        for (int option : {1, -1}) {
            std::vector<float> y(x.size());
            ASSERT_EQ(fourier(x.data(), n, y.data(), option), 1);
            const auto want = Dft(x, n, option > 0 ? -1 : 1);
            const double scale = option > 0 ? 1.0 : 1.0 / n;
            double worst = 0;
            for (int k = 0; k < n; ++k) {
                const Complex got(y[2 * k], y[2 * k + 1]);
                worst = std::max(worst, std::abs(got - want[k] * scale) / (magnitudes * scale));
            }
            EXPECT_LE(worst, 2e-7 * (1 + std::log2(n))) << "option " << option;
            // The DC bin itself within a few ulp of its own size.
            const double dc = std::abs(Complex(y[0], y[1]) - want[0] * scale);
            // ldexp(v, -23) is v times the float epsilon 2^-23, so the DC bin may be off by four
            // epsilons of itself.
            EXPECT_LE(dc, 4 * std::ldexp(std::abs(want[0] * scale), -23)) << "option " << option;
        }
        // The real transform packs the same DC bin first.
        std::vector<float> real(static_cast<size_t>(n)), packed(static_cast<size_t>(n));
        double real_sum = 0;
        for (int j = 0; j < n; ++j) {
            // Only the real parts, so the packed DC bin is the plain sum of the samples.
            real[j] = x[2 * j];
            real_sum += real[j];
        }
        ASSERT_EQ(rfourier(real.data(), n, packed.data(), 1), 1);
        // packed[0] is compared with the double-precision sum within the per-stage allowance of
        // that sum.
        EXPECT_LE(std::abs(packed[0] - real_sum), 2e-7 * (1 + std::log2(n)) * std::abs(real_sum));
    }
}

TEST_F(Transforms, InverseOfForwardGivesTheInputBack) {
    for (int n : {2, 64, 1024, 2048}) {
        const auto x = RandomComplex(n, 7);
        std::vector<float> y(x.size()), back(x.size());
        ASSERT_EQ(fourier(x.data(), n, y.data(), 1), 1);
        ASSERT_EQ(fourier(y.data(), n, back.data(), -1), 1);
        // An absolute 2e-6 suffices because every input lies within [-1, 1).
        for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(back[i], x[i], 2e-6) << "n=" << n;
    }
}

TEST_F(Transforms, ASineShowsAtItsBin) {
    const int n = 256, bin = 19;
    std::vector<float> x(2 * n);
    for (int j = 0; j < n; ++j)
        x[2 * j] = static_cast<float>(std::sin(2 * std::numbers::pi * bin * j / n));
    std::vector<float> y(x.size());
    ASSERT_EQ(fourier(x.data(), n, y.data(), 1), 1);
    for (int k = 0; k < n; ++k) {
        const double magnitude = std::hypot(y[2 * k], y[2 * k + 1]);
        // A real sine splits into two bins, 19 and 256 - 19 = 237, each of magnitude n/2 = 128;
        // every other bin is zero.
        const double want = (k == bin || k == n - bin) ? n / 2.0 : 0.0;
        ASSERT_NEAR(magnitude, want, 1e-4) << "bin " << k;
    }
}

TEST_F(Transforms, SizesTheTablesCannotServeAreRefusedOnTheHost) {
    // The buffers hold 4096 complex values, so no size tried here runs past them; y is filled with
    // 5 to show whether a refused call wrote to it.
    std::vector<float> x(2 * 4096, 1.0f), y(2 * 4096, 5.0f);
    // Zero, a negative size, the non-powers of two 3 and 12, and 4096 must all return 0.
    for (int n : {0, -4, 3, 12, 4096}) {
        EXPECT_EQ(fourier(x.data(), n, y.data(), 1), 0) << "n=" << n;
    }
    // The first output still holds 5: the refused calls left it alone.
    EXPECT_EQ(y[0], 5.0f);
}

}  // namespace
}  // namespace talvor::calvix::testing

namespace talvor::calvix::testing {
namespace {

TEST_F(Transforms, PowerSpectrumWithAndWithoutAWindow) {
    for (int n : {1, 2, 16, 512, 2048}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto xc = RandomComplex(n, 30);
        // The first n floats are the real input; w is the Hann window 0.5 - 0.5 cos(2 pi j / n),
        // whose w[0] is 0, so for n = 1 the windowed input is all zero.
        std::vector<float> x(xc.begin(), xc.begin() + n), w(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
            w[j] = static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * j / n));
        // Two passes: a null window means no windowing, then the Hann window.
        for (const float* window :
             {static_cast<const float*>(nullptr), static_cast<const float*>(w.data())}) {
            std::vector<float> input(static_cast<size_t>(2 * n));
            double energy = 0;
            for (int j = 0; j < n; ++j) {
                // The reference input is the windowed real signal as complex samples with zero
                // imaginary parts.
                input[2 * j] = window ? x[j] * window[j] : x[j];
                energy += static_cast<double>(input[2 * j]) * input[2 * j];
            }
            const auto want = Dft(input, n, -1);
            std::vector<float> y(static_cast<size_t>(n));
            ASSERT_EQ(spectrum(x.data(), window, n, y.data()), 1);
            for (int k = 0; k < n; ++k) {
                // y[k] must be |X_k|^2; since |X_k|^2 <= n * energy, the bound scales with both,
                // and the 1e-30 keeps it above zero when the input is all zero, as for n = 1
                // windowed.
                ASSERT_NEAR(y[k], std::norm(want[k]),
                            1e-6 * n * (energy + 1e-30) * (1 + std::log2(n)))
                    << "bin " << k << (window ? " windowed" : "");
            }
        }
    }
    std::vector<float> x(6, 1.0f), y(6);
    // Six is not a power of two, and spectrum must refuse it with 0.
    EXPECT_EQ(spectrum(x.data(), nullptr, 6, y.data()), 0);
}

TEST_F(Transforms, CircularConvolutionAndCorrelation) {
    // Sizes 17, 300 and 2500 are not powers of two, yet convolve must accept them.
    for (int n : {1, 2, 17, 300, 2500}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto xc = RandomComplex(n, 31);
        const auto hc = RandomComplex(n, 32);
        const std::vector<float> x(xc.begin(), xc.begin() + n), h(hc.begin(), hc.begin() + n);
        std::vector<float> w(static_cast<size_t>(n));
        // A ramp from 1 down to 1/n at the last sample.
        for (int j = 0; j < n; ++j) w[j] = 1.0f - static_cast<float>(j) / static_cast<float>(n);
        for (const float* window :
             {static_cast<const float*>(nullptr), static_cast<const float*>(w.data())}) {
            std::vector<float> y1(static_cast<size_t>(n)), y2(static_cast<size_t>(n));
            ASSERT_EQ(convolve(x.data(), h.data(), window, n, y1.data(), y2.data()), 1);
            for (int k = 0; k < n; ++k) {
                double conv = 0, corr = 0, size = 0;
                for (int j = 0; j < n; ++j) {
                    const double xj =
                        window ? static_cast<double>(static_cast<float>(x[j] * window[j])) : x[j];
                    // C++ % of a negative number is negative, so n is added back: for n = 17, k =
                    // 0, j = 3, -3 % 17 = -3, and (-3 + 17) % 17 = 14.
                    conv += xj * h[((k - j) % n + n) % n];
                    corr += xj * h[(j + k) % n];
                    // As |h| < 1, the sum of |x_j| bounds both sums, so it scales the tolerance.
                    size += std::abs(xj);
                }
                ASSERT_NEAR(y1[k], conv, 2.4e-7 * size) << "k " << k;
                ASSERT_NEAR(y2[k], corr, 2.4e-7 * size) << "k " << k;
            }
        }
    }
}

}  // namespace
}  // namespace talvor::calvix::testing

namespace talvor::calvix::testing {
namespace {

TEST_F(Transforms, RealTransformPacksHalfTheSpectrumAndComesBack) {
    // From 2: n = 1 is refused, as tested at the end.
    for (int n = 2; n <= CALVIX_LARGEST_TRANSFORM; n *= 2) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto xc = RandomComplex(n, 33);
        const std::vector<float> x(xc.begin(), xc.begin() + n);
        std::vector<float> as_complex(static_cast<size_t>(2 * n));
        double norm = 0;
        for (int j = 0; j < n; ++j) {
            as_complex[2 * j] = x[j];
            norm += static_cast<double>(x[j]) * x[j];
        }
        norm = std::sqrt(norm);
        const auto want = Dft(as_complex, n, -1);
        std::vector<float> y(static_cast<size_t>(n)), back(static_cast<size_t>(n));
        ASSERT_EQ(rfourier(x.data(), n, y.data(), 1), 1);
        // |X_k| is at most sqrt(n) times the input's norm, hence the sqrt(n) in the tolerance.
        const double tolerance = 2e-7 * (1 + std::log2(n)) * norm * std::sqrt(n);
        EXPECT_NEAR(y[0], want[0].real(), tolerance);
        // For real input the DC and Nyquist bins are both real, so their real parts share the
        // first pair, y[0] and y[1].
        EXPECT_NEAR(y[1], want[n / 2].real(), tolerance);
        // Bins 1 to n/2 - 1 follow as real and imaginary pairs; the other half of the spectrum is
        // their conjugate and is not stored.
        for (int k = 1; k < n / 2; ++k) {
            ASSERT_NEAR(y[2 * k], want[k].real(), tolerance) << "bin " << k;
            ASSERT_NEAR(y[2 * k + 1], want[k].imag(), tolerance) << "bin " << k;
        }
        // Option 0 unpacks and inverts; back must equal x, so this inverse includes the 1/n.
        ASSERT_EQ(rfourier(y.data(), n, back.data(), 0), 1);
        for (int j = 0; j < n; ++j) ASSERT_NEAR(back[j], x[j], 2e-6) << "sample " << j;
    }
    std::vector<float> x(4, 1.0f), y(4);
    EXPECT_EQ(rfourier(x.data(), 1, y.data(), 1), 0);
    // One sample and a non-power of two, 3, are both refused.
    EXPECT_EQ(rfourier(x.data(), 3, y.data(), 1), 0);
}

TEST_F(Transforms, LinearInterpolationBetweenTheSamples) {
    struct Case {
        int n, m;
    };
    for (const Case c :
         {Case{1, 3}, Case{2, 1}, Case{2, 5}, Case{17, 100}, Case{1000, 2048}, Case{300, 5000}}) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " m=" + std::to_string(c.m));
        const auto xc = RandomComplex(c.n, 34);
        const std::vector<float> x(xc.begin(), xc.begin() + c.n);
        std::vector<float> y(static_cast<size_t>(c.m));
        ASSERT_EQ(interpolate(x.data(), c.n, y.data(), c.m), 1);
        for (int i = 0; i < c.m; ++i) {
            // Place i maps into sample positions with both ends exact: i = 0 gives 0 and i = m - 1
            // gives n - 1; a single place takes t = 0.
            const double t = c.m > 1 ? i * static_cast<double>(c.n - 1) / (c.m - 1) : 0.0;
            // The segment is capped at n - 2 so the last place uses x[n-2] to x[n-1] with fraction
            // 1 and never reads x[n]: for n = 17, m = 100, i = 99 gives t = 16, j = 15, and want =
            // x[16].
            const int j = std::min(static_cast<int>(t), std::max(c.n - 2, 0));
            // One sample gives a constant.
            const double want = c.n == 1 ? x[0] : x[j] + (t - j) * (x[j + 1] - x[j]);
            ASSERT_NEAR(y[i], want, 1e-6) << "place " << i;
        }
    }
}

}  // namespace
}  // namespace talvor::calvix::testing

namespace talvor::calvix::testing {
namespace {

// The natural cubic spline's second derivatives, in double precision.
std::vector<double> HostSecondDerivatives(const std::vector<float>& x,
                                          const std::vector<float>& y) {
    const size_t n = x.size();
    // The natural ends hold m[0] = m[n-1] = 0; cp and rp are the tridiagonal sweep's modified
    // upper diagonal and right side, and their zero entries at 0 encode m[0] = 0.
    std::vector<double> m(n, 0.0), cp(n, 0.0), rp(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double hp = x[i] - x[i - 1], h = x[i + 1] - x[i];
        // Six times the change in slope across knot i, the right side of the spline's continuity
        // equation.
        const double rhs = 6 * ((y[i + 1] - y[i]) / h - (y[i] - y[i - 1]) / hp);
        // The diagonal 2(hp + h) after the row above has been eliminated.
        const double q = 2 * (hp + h) - hp * cp[i - 1];
        cp[i] = h / q;
        rp[i] = (rhs - hp * rp[i - 1]) / q;
    }
    // Back substitution from n - 2 down to 1 leaves m[n-1] at 0; with n = 2 neither loop runs and
    // both derivatives are 0, a straight line.
    for (size_t i = n - 1; i-- > 1;) m[i] = rp[i] - cp[i] * m[i + 1];
    return m;
}

TEST_F(Transforms, NaturalCubicSplineThroughItsKnots) {
    struct Case {
        int n, m;
    };
    for (const Case c : {Case{2, 5}, Case{3, 1}, Case{5, 33}, Case{40, 500}}) {
        SCOPED_TRACE("n=" + std::to_string(c.n) + " m=" + std::to_string(c.m));
        std::vector<float> x(static_cast<size_t>(c.n)), y(static_cast<size_t>(c.n));
        for (int i = 0; i < c.n; ++i) {
            // Knots spaced unevenly: consecutive ones differ by at least 1 - 0.6 = 0.4, so x stays
            // strictly increasing.
            x[i] = static_cast<float>(i) + 0.3f * static_cast<float>(std::sin(i * 1.7));
            y[i] = static_cast<float>(std::cos(0.8 * x[i]));
        }
        const auto second = HostSecondDerivatives(x, y);
        std::vector<std::vector<float>> coefficients(5,
                                                     std::vector<float>(static_cast<size_t>(c.n)));
        // Going by the expected formulas, p = 0 asks for the spline's value, 1 for its first
        // derivative, 2 for its second.
        for (int p = 0; p <= 2; ++p) {
            std::vector<float> u(static_cast<size_t>(c.m)), v(static_cast<size_t>(c.m));
            ASSERT_EQ(spline(x.data(), y.data(), coefficients[0].data(), coefficients[1].data(),
                             coefficients[2].data(), coefficients[3].data(), coefficients[4].data(),
                             u.data(), v.data(), c.n, c.m, p),
                      1);
            for (int i = 0; i < c.n; ++i) {
                // The first coefficient array must hold the knot values exactly, the fifth the
                // second derivatives.
                ASSERT_EQ(coefficients[0][i], y[i]) << "knot " << i;
                ASSERT_NEAR(coefficients[4][i], second[i], 2e-5) << "knot " << i;
            }
            for (int k = 0; k < c.m; ++k) {
                // m places spaced evenly from the first knot to the last; a single place sits at
                // the first knot.
                const double t =
                    c.m > 1 ? x[0] + k * (static_cast<double>(x[c.n - 1]) - x[0]) / (c.m - 1)
                            : x[0];
                ASSERT_NEAR(u[k], t, 1e-5) << "place " << k;
                int i = 0;
                while (i < c.n - 2 && t > x[i + 1]) ++i;
                const double h = x[i + 1] - x[i], d = t - x[i];
                const double a = second[i], b = second[i + 1];
                // The natural cubic's slope at x[i], from the segment's chord less the second
                // derivatives' share.
                const double slope = (y[i + 1] - y[i]) / h - h * (2 * a + b) / 6;
                const double want =
                    p == 0   ? y[i] + slope * d + a / 2 * d * d + (b - a) / (6 * h) * d * d * d
                    : p == 1 ? slope + a * d + (b - a) / (2 * h) * d * d
                             : a + (b - a) / h * d;
                ASSERT_NEAR(v[k], want, 5e-5) << "p=" << p << " place " << k;
            }
        }
    }
    float dummy[4];
    // One knot has no segment, so spline must refuse with 0.
    EXPECT_EQ(spline(dummy, dummy, dummy, dummy, dummy, dummy, dummy, dummy, dummy, 1, 1, 0), 0);
}

}  // namespace
}  // namespace talvor::calvix::testing
