// The routines against numpy and scipy (Debian's, through /usr/bin/python3)
// on the same float inputs; skipped where they are not installed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "calvix.h"
#include "mathlib/tests/calvix_fixture.h"

namespace talvor::calvix::testing {
namespace {

namespace fs = std::filesystem;

// Runs python3 through the shell to import the given modules; any nonzero exit status counts as
// not installed, whether python, the module or the shell is missing. The modules text goes inside
// single quotes, so it must hold none.
bool HavePython(const char* modules) {
    const std::string command =
        std::string("/usr/bin/python3 -c 'import ") + modules + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Runs code with the inputs as a list `a` of float32 arrays; the code sets
// `out`, which comes back as doubles.
std::vector<double> Python(const std::string& code, const std::vector<std::vector<float>>& inputs) {
    // Each call builds and then removes its own directory, named by process id so that test
    // processes running at once never share input or output files.
    const fs::path dir = fs::temp_directory_path() / ("calvix-numpy-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string script = "import numpy as np\na = []\n";
    for (size_t i = 0; i < inputs.size(); ++i) {
        const fs::path file = dir / ("in" + std::to_string(i));
        // Raw native float32 bytes, read back by np.fromfile with dtype float32, so a[i] holds
        // exactly the floats the routine was given.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(inputs[i].data()),
                   static_cast<std::streamsize>(inputs[i].size() * sizeof(float)));
        script += "a.append(np.fromfile('" + file.string() + "', dtype=np.float32))\n";
    }
    const fs::path out = dir / "out";
    // Flattening a float64 copy turns a complex result stacked as [real, imag] columns into
    // interleaved real, imag values, the same layout the routines write.
    script += code + "\nnp.asarray(out, dtype=np.float64).ravel().tofile('" + out.string() + "')\n";
    std::ofstream(dir / "script.py") << script;
    std::vector<double> result;
    // If python fails, the result stays empty and callers fail on the size checks; the read loop
    // stops at the first short read.
    if (std::system(("/usr/bin/python3 " + (dir / "script.py").string()).c_str()) == 0) {
        std::ifstream in(out, std::ios::binary);
        double value;
        while (in.read(reinterpret_cast<char*>(&value), sizeof value)) result.push_back(value);
    }
    fs::remove_all(dir);
    return result;
}

// A fixed seed makes each input the same on every run; each input gets its own seed so that, for
// example, x and h are unrelated.
std::vector<float> Random(size_t n, float low, float high, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> v(n);
    for (float& value : v) value = uniform(generator);
    return v;
}

// Largest |got - want| over the largest |want|.
double RelativeError(const std::vector<float>& got, const std::vector<double>& want) {
    EXPECT_EQ(got.size(), want.size());
    // scale starts at 1e-30 so an all-zero reference cannot divide by zero. The error is judged
    // against the largest reference, not each element: want {2, 0.001} and got {2, 0.002} give
    // 0.001 / 2 = 5e-4.
    double worst = 0, scale = 1e-30;
    for (double w : want) scale = std::max(scale, std::abs(w));
    // Only the common length is compared; a size mismatch has already failed above.
    for (size_t i = 0; i < got.size() && i < want.size(); ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]) / scale);
    return worst;
}

class AgainstNumpy : public CalvixTest {
  protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp, so CalvixTest::SetUp is not run when numpy is missing.
        if (!HavePython("numpy")) GTEST_SKIP() << "no numpy for /usr/bin/python3";
        CalvixTest::SetUp();
    }
};

TEST_F(AgainstNumpy, TransformsAndSpectrum) {
    for (int n : {8, 256, 2048}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        // n complex values interleaved as real, imag, hence 2n floats; the python side splits them
        // into even and odd elements.
        const auto x = Random(2 * static_cast<size_t>(n), -1, 1, 40);
        std::vector<float> y(x.size());
        ASSERT_EQ(fourier(x.data(), n, y.data(), 1), 1);
        // The float64 imaginary part makes the sum complex128, so the reference is computed in
        // double from the very same floats.
        auto want = Python(
            "z = np.fft.fft(a[0][0::2] + 1j * a[0][1::2].astype(np.float64))\n"
            "out = np.stack([z.real, z.imag], axis=1)",
            {x});
        EXPECT_LE(RelativeError(y, want), 1e-6);
        // Direction -1 is held to np.fft.ifft, which divides by n.
        ASSERT_EQ(fourier(x.data(), n, y.data(), -1), 1);
        want = Python(
            "z = np.fft.ifft(a[0][0::2] + 1j * a[0][1::2].astype(np.float64))\n"
            "out = np.stack([z.real, z.imag], axis=1)",
            {x});
        EXPECT_LE(RelativeError(y, want), 1e-6);

        const std::vector<float> real(x.begin(), x.begin() + n);
        std::vector<float> packed(static_cast<size_t>(n));
        ASSERT_EQ(rfourier(real.data(), n, packed.data(), 1), 1);
        // Packed layout: real DC, then the real Nyquist value, then real, imag pairs for bins 1 to
        // n/2 - 1, giving 2 + 2(n/2 - 1) = n floats; for n = 8 that is 2 + 6 = 8.
        want = Python(
            "z = np.fft.rfft(a[0].astype(np.float64))\n"
            "out = np.concatenate([[z[0].real, z[-1].real],"
            " np.stack([z.real[1:-1], z.imag[1:-1]], axis=1).ravel()])",
            {real});
        EXPECT_LE(RelativeError(packed, want), 1e-6);

        const auto w = Random(static_cast<size_t>(n), 0, 1, 41);
        std::vector<float> power(static_cast<size_t>(n));
        ASSERT_EQ(spectrum(real.data(), w.data(), n, power.data()), 1);
        // The power of every one of the n bins of the windowed data; squaring roughly doubles the
        // relative error, hence the wider tolerance.
        want = Python("out = np.abs(np.fft.fft(a[0].astype(np.float64) * a[1])) ** 2", {real, w});
        EXPECT_LE(RelativeError(power, want), 2e-6);
    }
}

TEST_F(AgainstNumpy, ConvolutionAndFir) {
    for (int n : {5, 64, 1000}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto x = Random(static_cast<size_t>(n), -1, 1, 42);
        const auto h = Random(static_cast<size_t>(n), -1, 1, 43);
        std::vector<float> y1(x.size()), y2(x.size());
        // The references below make y1 the circular convolution of length n and y2 the circular
        // correlation, the conjugate of x's transform times h's.
        ASSERT_EQ(convolve(x.data(), h.data(), nullptr, n, y1.data(), y2.data()), 1);
        auto want = Python(
            "x = a[0].astype(np.float64); h = a[1].astype(np.float64)\n"
            "out = np.real(np.fft.ifft(np.fft.fft(x) * np.fft.fft(h)))",
            {x, h});
        EXPECT_LE(RelativeError(y1, want), 1e-6);
        want = Python(
            "x = a[0].astype(np.float64); h = a[1].astype(np.float64)\n"
            "out = np.real(np.fft.ifft(np.conj(np.fft.fft(x)) * np.fft.fft(h)))",
            {x, h});
        EXPECT_LE(RelativeError(y2, want), 1e-6);

        // FIR: the outputs are numpy.convolve's fully overlapping part.
        const int taps = std::min(n, 31), outputs = 3 * n;
        const auto history = Random(static_cast<size_t>(taps), -1, 1, 44);
        const auto fresh = Random(static_cast<size_t>(outputs), -1, 1, 45);
        const auto d = Random(static_cast<size_t>(taps), -1, 1, 46);
        std::vector<float> y(static_cast<size_t>(outputs));
        ASSERT_EQ(fir(history.data(), fresh.data(), outputs, d.data(), taps, y.data()), 1);
        // history then fresh, less the oldest sample, leaves taps - 1 + outputs samples, and
        // 'valid' mode yields exactly outputs values: for 31 taps, 3030 - 31 + 1 = 3000.
        want = Python(
            "s = np.concatenate([a[0], a[1]]).astype(np.float64)\n"
            "out = np.convolve(s[1:], a[2].astype(np.float64), mode='valid')",
            {history, fresh, d});
        EXPECT_LE(RelativeError(y, want), 1e-6);
    }
}

TEST_F(AgainstNumpy, SolversInterpolationPolynomialAndSpline) {
    const int n = 12;
    auto a = Random(n * n, -1, 1, 47);
    // Each diagonal entry rises to at least 3 while every other entry stays in [-1, 1).
    for (int i = 0; i < n; ++i) a[i * n + i] += 4;
    const auto b = Random(n, -1, 1, 48);
    std::vector<float> a2(a.size()), b2(b.size());
    ASSERT_EQ(gauss(a.data(), b.data(), n, a2.data(), b2.data(), nullptr), 1);
    auto want =
        Python("out = np.linalg.solve(a[0].astype(np.float64).reshape(12, 12), a[1])", {a, b});
    EXPECT_LE(RelativeError(b2, want), 1e-5);

    // A as 36 rows of 4 and b with one value per row.
    const auto rhs = Random(36, -1, 1, 50);
    // a's 144 values are reread as 36 rows of 4 (36 x 4 = 144); c has room for 36 values but only
    // its first 16, the 4 x 4 product, are checked, and d is not checked.
    std::vector<float> c(n * n / 4), d(n / 4 + 1);
    ASSERT_EQ(AtranA(a.data(), rhs.data(), 36, 4, c.data(), d.data()), 1);
    want = Python("m = a[0].astype(np.float64).reshape(36, 4); out = m.T @ m", {a});
    EXPECT_LE(RelativeError(std::vector<float>(c.begin(), c.begin() + 16), want), 1e-6);

    const auto x = Random(50, -1, 1, 49);
    std::vector<float> y(173);
    ASSERT_EQ(interpolate(x.data(), 50, y.data(), 173), 1);
    // The reference places 173 points evenly from sample 0 to sample 49, both ends included, and
    // interpolates linearly.
    want = Python("out = np.interp(np.linspace(0, 49, 173), np.arange(50), a[0])", {x});
    EXPECT_LE(RelativeError(y, want), 1e-6);

    const std::vector<float> coefficients = {0.5f, -1, 0.25f, 2, -0.75f};
    std::vector<float> p(300);
    ASSERT_EQ(poly_array(coefficients.data(), 5, -1.5f, 0.01f, p.data(), 300), 1);
    // The reference rebuilds each abscissa from the float32 start and step the routine received,
    // and polyval takes coefficients lowest power first.
    want = Python(
        "t = np.float32(-1.5) + np.arange(300) * np.float64(np.float32(0.01))\n"
        "out = np.polynomial.polynomial.polyval(t, a[0].astype(np.float64))",
        {coefficients});
    EXPECT_LE(RelativeError(p, want), 1e-6);

    // A skip here keeps the checks above, which have already run.
    if (!HavePython("scipy.interpolate")) GTEST_SKIP() << "no scipy for the spline";
    std::vector<float> knots_x(9), knots_y(9);
    for (int i = 0; i < 9; ++i) {
        // Knots 0, 1.25, 3, 5.25, ... up to 24: strictly ascending with widening gaps.
        knots_x[i] = static_cast<float>(i * i) * 0.25f + static_cast<float>(i);
        knots_y[i] = static_cast<float>(std::sin(knots_x[i]));
    }
    std::vector<float> c1(9), c2(9), c3(9), c4(9), c5(9), u(64), v(64);
    for (int order = 0; order <= 2; ++order) {
        ASSERT_EQ(spline(knots_x.data(), knots_y.data(), c1.data(), c2.data(), c3.data(), c4.data(),
                         c5.data(), u.data(), v.data(), 9, 64, order),
                  1);
        // Order 0, 1 and 2 are compared as the value and first and second derivatives of a natural
        // cubic spline at 64 points spread evenly from the first knot to the last.
        want = Python(
            "from scipy.interpolate import CubicSpline\n"
            "s = CubicSpline(a[0].astype(np.float64), a[1], bc_type='natural')\n"
            "out = s(np.linspace(a[0][0], a[0][-1], 64), " +
                std::to_string(order) + ")",
            {knots_x, knots_y});
        EXPECT_LE(RelativeError(v, want), 2e-5) << "derivative " << order;
    }
}

// Badly scaled but solvable systems: rows of very different sizes, the
// Hilbert matrix, the normal equations of a cubic fit over [0, 100].
TEST_F(AgainstNumpy, BadlyScaledSystemsAreSolved) {
    {
        SCOPED_TRACE("diag(1e7, 1)");
        // The solution (1, 1) is exact in floats, so exact equality is required.
        const std::vector<float> a = {1e7f, 0, 0, 1}, b = {1e7f, 1};
        std::vector<float> a2(4), b2(2);
        ASSERT_EQ(gauss(a.data(), b.data(), 2, a2.data(), b2.data(), nullptr), 1);
        EXPECT_EQ(b2, (std::vector<float>{1, 1}));
    }
    {
        SCOPED_TRACE("6 x 6 Hilbert");
        std::vector<float> h(36), b(6);
        for (int i = 0; i < 6; ++i) {
            for (int j = 0; j < 6; ++j) h[i * 6 + j] = 1.0f / static_cast<float>(i + j + 1);
            b[i] = static_cast<float>(i % 3) - 0.5f;
        }
        std::vector<float> a2(36), b2(6);
        ASSERT_EQ(gauss(h.data(), b.data(), 6, a2.data(), b2.data(), nullptr), 1);
        const auto exact =
            Python("out = np.linalg.solve(a[0].astype(np.float64).reshape(6, 6), a[1])", {h, b});
        // numpy solving in float32 shows what single precision can reach on this matrix; the
        // routine may be off by twice that, or by 5%, whichever is larger.
        const auto single = Python("out = np.linalg.solve(a[0].reshape(6, 6), a[1])", {h, b});
        ASSERT_EQ(exact.size(), 6u);
        const double numpy_error =
            RelativeError(std::vector<float>(single.begin(), single.end()), exact);
        EXPECT_LE(RelativeError(b2, exact), std::max(0.05, 2 * numpy_error))
            << "numpy's float32 " << numpy_error;
    }
    {
        SCOPED_TRACE("cubic fit on [0, 100]");
        const int points = 41;
        std::vector<float> rows(points * 4), y(points);
        for (int i = 0; i < points; ++i) {
            // t runs from 0 to 100 in steps of 2.5, so the columns 1, t, t², t³ span six orders of
            // magnitude and the normal matrix holds entries as large as t to the sixth, 1e12.
            const double t = 2.5 * i;
            for (int k = 0; k < 4; ++k) rows[i * 4 + k] = static_cast<float>(std::pow(t, k));
            y[i] = static_cast<float>(3 - 0.5 * t + 0.02 * t * t - 1e-4 * t * t * t +
                                      0.01 * std::sin(7.0 * i));
        }
        std::vector<float> c(16), d(4), c2(16), coefficients(4);
        ASSERT_EQ(AtranA(rows.data(), y.data(), points, 4, c.data(), d.data()), 1);
        ASSERT_EQ(gauss(c.data(), d.data(), 4, c2.data(), coefficients.data(), nullptr), 1);
        // A NaN here would mean gauss judged the normal equations singular.
        for (float v : coefficients) ASSERT_TRUE(std::isfinite(v)) << calvix_error_text();
        // The fitted curve against numpy's least squares fit of the same data.
        const auto want = Python(
            "m = a[0].astype(np.float64).reshape(41, 4)\n"
            "out = m @ np.linalg.lstsq(m, a[1].astype(np.float64), rcond=None)[0]",
            {rows, y});
        std::vector<float> fitted(points);
        // The fitted curve is summed in double from the float coefficients and compared with the
        // least squares curve to 1e-3 of its largest value.
        for (int i = 0; i < points; ++i) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += coefficients[k] * static_cast<double>(rows[i * 4 + k]);
            fitted[i] = static_cast<float>(sum);
        }
        EXPECT_LE(RelativeError(fitted, want), 1e-3);
    }
    {
        SCOPED_TRACE("singular in single precision");
        // The rows 1..9 form an exactly singular matrix; gauss still returns 1 and marks every
        // solution entry NaN.
        const std::vector<float> a = {1, 2, 3, 4, 5, 6, 7, 8, 9}, b = {1, 2, 3};
        std::vector<float> a2(9), b2(3);
        ASSERT_EQ(gauss(a.data(), b.data(), 3, a2.data(), b2.data(), nullptr), 1);
        for (float v : b2) EXPECT_TRUE(std::isnan(v));
    }
}

// Angles far beyond the DSP's own reduction: every result lies in [-1, 1]
// and matches numpy's sine and cosine of the same float.
TEST_F(AgainstNumpy, SineAndCosineOfHugeAngles) {
    const std::vector<float> x = {1.4e7f,  1.6e7f, 1e8f,    1e9f,    -1.7e7f,  4194304.0f,
                                  8388609, -3e20f, 1.5e30f, 3.4e38f, -3.4e38f, 123456789.0f};
    const int n = static_cast<int>(x.size());
    std::vector<float> s(x.size()), c(x.size());
    ASSERT_EQ(vsin(x.data(), n, s.data()), 1);
    ASSERT_EQ(vcos(x.data(), n, c.data()), 1);
    // The reference is the sine of the exact float value taken in double, so the routine must
    // reduce the whole float argument.
    const auto want_sin = Python("out = np.sin(a[0].astype(np.float64))", {x});
    const auto want_cos = Python("out = np.cos(a[0].astype(np.float64))", {x});
    ASSERT_EQ(want_sin.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(s[i], want_sin[i], 2.5e-7) << "x=" << x[i];
        EXPECT_NEAR(c[i], want_cos[i], 2.5e-7) << "x=" << x[i];
    }

    // A range that runs into them, and the angles of polar pairs.
    std::vector<float> range(5);
    ASSERT_EQ(sin_array(1e9f, 64.0f, range.data(), 5), 1);
    const auto want_range =
        Python("out = np.sin(np.float32(1e9) + np.arange(5, dtype=np.float64) * 64)", {});
    for (size_t i = 0; i < range.size(); ++i) EXPECT_NEAR(range[i], want_range[i], 2.5e-7) << i;
    const std::vector<float> polar = {2, 1e9f, 3, -1.7e7f, 1, 0.5f};
    std::vector<float> xy(6);
    // Pairs (r, θ) become (r cos θ, r sin θ); with r up to 3 the tolerance is tripled.
    ASSERT_EQ(polar_to_xy(polar.data(), 3, xy.data()), 1);
    const auto want_xy = Python(
        "p = a[0].astype(np.float64).reshape(3, 2)\n"
        "out = np.stack([p[:, 0] * np.cos(p[:, 1]), p[:, 0] * np.sin(p[:, 1])], axis=1)",
        {polar});
    for (size_t i = 0; i < xy.size(); ++i) EXPECT_NEAR(xy[i], want_xy[i], 3 * 2.5e-7) << i;

    // Infinite and NaN angles have no sine, nor has a range past the floats.
    const float special[3] = {INFINITY, -INFINITY, NAN};
    float out[3];
    ASSERT_EQ(vsin(special, 3, out), 1);
    for (float v : out) EXPECT_TRUE(std::isnan(v));
    // Start and step are both 3e38, so the second and third angles lie past the largest float and
    // their results are NaN.
    ASSERT_EQ(cos_array(3e38f, 3e38f, out, 3), 1);
    EXPECT_NEAR(out[0], Python("out = np.cos(np.float64(np.float32(3e38)))", {}).at(0), 2.5e-7);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isnan(out[2]));
}

}  // namespace
}  // namespace talvor::calvix::testing
