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
            const double angle = sign * 2 * std::numbers::pi * ((static_cast<long>(j) * k) % n) / n;
            sum += Complex(x[2 * j], x[2 * j + 1]) * Complex(std::cos(angle), std::sin(angle));
        }
        y[static_cast<size_t>(k)] = sum;
    }
    return y;
}

using Transforms = CalvixTest;

TEST_F(Transforms, ForwardAndInverseMatchTheDirectSums) {
    for (int n = 1; n <= CALVIX_LARGEST_TRANSFORM; n *= 2) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto x = RandomComplex(n, static_cast<unsigned>(n));
        for (int option : {1, 0, -1}) {
            std::vector<float> y(x.size());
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
                worst = std::max(worst, std::abs(got - want[k] * scale) / (norm * scale));
            }
            EXPECT_LE(worst, 2e-7 * (1 + std::log2(n))) << "option " << option;
        }
    }
}

TEST_F(Transforms, InverseOfForwardGivesTheInputBack) {
    for (int n : {2, 64, 1024, 2048}) {
        const auto x = RandomComplex(n, 7);
        std::vector<float> y(x.size()), back(x.size());
        ASSERT_EQ(fourier(x.data(), n, y.data(), 1), 1);
        ASSERT_EQ(fourier(y.data(), n, back.data(), -1), 1);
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
        const double want = (k == bin || k == n - bin) ? n / 2.0 : 0.0;
        ASSERT_NEAR(magnitude, want, 1e-4) << "bin " << k;
    }
}

TEST_F(Transforms, SizesTheTablesCannotServeAreRefusedOnTheHost) {
    std::vector<float> x(2 * 4096, 1.0f), y(2 * 4096, 5.0f);
    for (int n : {0, -4, 3, 12, 4096}) {
        EXPECT_EQ(fourier(x.data(), n, y.data(), 1), 0) << "n=" << n;
    }
    EXPECT_EQ(y[0], 5.0f);
}

}  // namespace
}  // namespace talvor::calvix::testing
