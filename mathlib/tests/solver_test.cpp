// The normal equations and the two solvers against the same sums and
// eliminations done on the host in double precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "calvix.h"
#include "mathlib/tests/calvix_fixture.h"

namespace talvor::calvix::testing {
namespace {

// The same seed gives the same values, so each case is reproducible.
std::vector<float> Random(int n, float low, float high, unsigned seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(low, high);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& value : v) value = uniform(generator);
    return v;
}

// Solves a x = b in double precision with partial pivoting.
std::vector<double> HostSolve(const std::vector<float>& a_in, const std::vector<float>& b_in,
                              int n) {
    // The solve works in double on its own copies, with a stored by rows, and leaves the float
    // inputs untouched for the later checks.
    std::vector<double> a(a_in.begin(), a_in.end()), b(b_in.begin(), b_in.end());
    for (int k = 0; k < n; ++k) {
        // Partial pivoting: p ends at the row, from k down, with the largest |a[i][k]|, or the
        // first such row if there is a tie.
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(a[i * n + k]) > std::abs(a[p * n + k])) p = i;
        // Swapping whole rows of a together with the matching entries of b keeps the system
        // equivalent.
        for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[p * n + j]);
        std::swap(b[k], b[p]);
        for (int i = k + 1; i < n; ++i) {
            // There is no zero test on the pivot. HostSolve is called here only for systems the
            // tests treat as solvable.
            const double m = a[i * n + k] / a[k * n + k];
            for (int j = k; j < n; ++j) a[i * n + j] -= m * a[k * n + j];
            b[i] -= m * b[k];
        }
    }
    std::vector<double> x(static_cast<size_t>(n));
    // Back substitution runs from the last row up, using the x values already found below.
    for (int k = n - 1; k >= 0; --k) {
        double sum = b[k];
        for (int j = k + 1; j < n; ++j) sum -= a[k * n + j] * x[j];
        x[k] = sum / a[k * n + k];
    }
    return x;
}

using Solvers = CalvixTest;

// a is n rows of m values, so a[k * m + i] is row k, column i. c is the m by m product Aᵀ A, and d
// is Aᵀ b.
TEST_F(Solvers, NormalEquations) {
    for (int n : {1, 2, 17, 300}) {
        for (int m : {1, 3, 8}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m));
            const auto a = Random(n * m, -1, 1, 20);
            const auto b = Random(n, -1, 1, 21);
            std::vector<float> c(static_cast<size_t>(m * m)), d(static_cast<size_t>(m));
            ASSERT_EQ(AtranA(a.data(), b.data(), n, m, c.data(), d.data()), 1);
            for (int i = 0; i < m; ++i) {
                double di = 0, di_size = 0;
                for (int k = 0; k < n; ++k) {
                    di += static_cast<double>(a[k * m + i]) * b[k];
                    di_size += std::abs(static_cast<double>(a[k * m + i]) * b[k]);
                }
                // 1.2e-7 is about one ulp (2^-23 ≈ 1.19e-7) of the summed absolute products.
                ASSERT_NEAR(d[i], di, 1.2e-7 * di_size) << "d " << i;
                for (int j = 0; j < m; ++j) {
                    double cij = 0, size = 0;
                    for (int k = 0; k < n; ++k) {
                        cij += static_cast<double>(a[k * m + i]) * a[k * m + j];
                        size += std::abs(static_cast<double>(a[k * m + i]) * a[k * m + j]);
                    }
                    ASSERT_NEAR(c[i * m + j], cij, 1.2e-7 * size) << "c " << i << "," << j;
                }
            }
        }
    }
}

TEST_F(Solvers, GaussSolvesAndLeavesTheFactorsAndTheRowOrder) {
    for (int n : {1, 2, 17, 60}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        auto a = Random(n * n, -1, 1, 22);
        for (int i = 0; i < n; ++i) a[i * n + i] += (i % 2 ? 3.0f : -3.0f);  // well conditioned
        const auto b = Random(n, -10, 10, 23);
        // f starts at -1, which is no row index, so any entry the routine leaves unwritten fails
        // the permutation check.
        std::vector<float> a2(a.size()), b2(b.size()), f(b.size(), -1.0f);
        ASSERT_EQ(gauss(a.data(), b.data(), n, a2.data(), b2.data(), f.data()), 1);
        const auto x = HostSolve(a, b, n);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(b2[i], x[i], 1e-5 * (1 + std::abs(x[i]))) << i;
        // f is a permutation, and L U rebuilds the rows of a in that order.
        std::vector<float> order(f);
        std::sort(order.begin(), order.end());
        // f holds row indices as floats, and sorted they must read exactly 0, 1, ..., n - 1.
        for (int i = 0; i < n; ++i) ASSERT_EQ(order[i], static_cast<float>(i));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                double lu = 0;
                for (int k = 0; k <= std::min(i, j); ++k)
                    lu += (k == i ? 1.0 : a2[i * n + k]) * a2[k * n + j];
                // Row i of the product must match the original row f[i] of a.
                ASSERT_NEAR(lu, a[static_cast<int>(f[i]) * n + j], 1e-5) << i << "," << j;
            }
        }
        // Without f the solution still comes back in b2.
        std::vector<float> b3(b.size());
        ASSERT_EQ(gauss(a.data(), b.data(), n, a2.data(), b3.data(), nullptr), 1);
        // The results must be exactly equal: the same inputs with f omitted must give
        // bit-identical results.
        EXPECT_EQ(b3, b2);
    }
}

TEST_F(Solvers, GaussOnSingularAndNearlySingularSystems) {
    struct Case {
        const char* name;
        std::vector<float> a, b;
        bool singular;
    };
    // In the third case, row 3 is row 1 plus row 2: 1 + 4 = 5, 2 + 5 = 7 and 3 + 6.5 = 9.5. The
    // nearly singular system has determinant 0.001 and solution (1, 1). The last case needs a row
    // swap because its first pivot is 0.
    const Case cases[] = {
        {"zero column", {1, 0, 2, 0}, {1, 2}, true},
        {"proportional rows", {1, 2, 2, 4}, {1, 2}, true},
        {"third row the sum of two", {1, 2, 3, 4, 5, 6.5f, 5, 7, 9.5f}, {1, 2, 3}, true},
        {"zero matrix", {0, 0, 0, 0}, {1, 1}, true},
        {"nearly singular", {1, 1, 1, 1.001f}, {2, 2.001f}, false},
        {"needs a row swap", {0, 1, 1, 0}, {3, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.b.size());
        std::vector<float> a2(c.a.size()), b2(c.b.size()), f(c.b.size());
        // gauss returns 1 even for a singular matrix; singularity shows only as NaN in every entry
        // of b2.
        ASSERT_EQ(gauss(c.a.data(), c.b.data(), n, a2.data(), b2.data(), f.data()), 1);
        if (c.singular) {
            for (float v : b2) EXPECT_TRUE(std::isnan(v));
        } else {
            const auto x = HostSolve(c.a, c.b, n);
            // The looser 2e-3 bound allows for the error that the nearly singular case amplifies.
            for (int i = 0; i < n; ++i) EXPECT_NEAR(b2[i], x[i], 2e-3 * (1 + std::abs(x[i])));
        }
    }
}

// x from the Thomas algorithm in double precision.
std::vector<double> HostTridiag(const std::vector<float>& a, const std::vector<float>& b,
                                const std::vector<float>& c, const std::vector<float>& d) {
    // a is the subdiagonal with a[0] unused, b is the diagonal, and c is the superdiagonal with
    // c[n - 1] unused. There is no pivoting, so a zero q yields infinity or NaN.
    const size_t n = b.size();
    std::vector<double> cp(n), dp(n), x(n);
    for (size_t i = 0; i < n; ++i) {
        const double q = b[i] - (i ? a[i] * cp[i - 1] : 0.0);
        cp[i] = c[i] / q;
        dp[i] = (d[i] - (i ? a[i] * dp[i - 1] : 0.0)) / q;
    }
    for (size_t i = n; i-- > 0;) x[i] = dp[i] - (i + 1 < n ? cp[i] * x[i + 1] : 0.0);
    return x;
}

TEST_F(Solvers, TridiagonalSystems) {
    for (int n : {1, 2, 17, 2048, 5000}) {
        SCOPED_TRACE("n=" + std::to_string(n));
        const auto a = Random(n, -1, 1, 24);
        // b drawn from [2.5, 4] against |a| and |c| of at most 1 makes each row strictly
        // diagonally dominant (2.5 > 1 + 1), so the pivots stay away from zero without pivoting.
        auto b = Random(n, 2.5f, 4, 25);
        const auto c = Random(n, -1, 1, 26);
        const auto d = Random(n, -10, 10, 27);
        std::vector<float> a2(n), b2(n), c2(n), d2(n);
        ASSERT_EQ(tridiag(a.data(), b.data(), c.data(), d.data(), n, a2.data(), b2.data(),
                          c2.data(), d2.data()),
                  1);
        const auto x = HostTridiag(a, b, c, d);
        // The subdiagonal comes back unchanged, and the solution comes back in d2.
        EXPECT_EQ(a2, a);
        for (int i = 0; i < n; ++i) ASSERT_NEAR(d2[i], x[i], 1e-5 * (1 + std::abs(x[i]))) << i;
        // The residual of the original system is small.
        for (int i = 0; i < n; ++i) {
            // r is b[i] x[i] + a[i] x[i - 1] + c[i] x[i + 1] - d[i], leaving out the terms that
            // fall outside the matrix.
            double r = b[i] * static_cast<double>(d2[i]) - d[i];
            if (i > 0) r += a[i] * static_cast<double>(d2[i - 1]);
            if (i + 1 < n) r += c[i] * static_cast<double>(d2[i + 1]);
            ASSERT_NEAR(r, 0.0, 1e-5) << i;
        }
    }
    // A zero pivot: b[1] - a[1] c[0] / b[0] = 0.
    const float a[3] = {0, 1, 1}, b[3] = {1, 1, 2}, c[3] = {1, 1, 0}, d[3] = {1, 2, 3};
    float a2[3], b2[3], c2[3], d2[3];
    // Here the second pivot is 1 - 1 * 1 / 1 = 0. The call still returns 1, and every entry of d2
    // comes back NaN.
    ASSERT_EQ(tridiag(a, b, c, d, 3, a2, b2, c2, d2), 1);
    for (float v : d2) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
}  // namespace talvor::calvix::testing
