// What the host side of calvix writes into DSP memory: the image, the
// parameter blocks, the operands' places in the work area, the copies back,
// the poll's time limit and a board held by another program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <vector>

#include "calvix.h"
#include "mathlib/math_image.h"
#include "mathlib/tests/calvix_fixture.h"

namespace talvor::calvix::testing {
namespace {

constexpr uint32_t kBase = 0x2674;

std::vector<float> Ramp(int n, float first = 1.0f) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = first + 0.25f * static_cast<float>(i);
    return v;
}

// The operand words as the host gave them: the DSP converted them in place.
std::vector<float> ConvertedOperand(uint32_t address, int n) {
    std::vector<uint32_t> words(static_cast<size_t>(n));
    EXPECT_EQ(TALVOR_Get(address, words.data(), n * 4), 1);
    std::vector<float> values;
    for (uint32_t w : words) values.push_back(std::bit_cast<float>(*TALVOR_DspfToIeee(&w)));
    return values;
}

using Protocol = CalvixTest;

TEST_F(Protocol, InitLoadsTheImageOnceAndLaterRoutinesLoadNothing) {
    ASSERT_EQ(init_calvix(), 1);
    const auto image = MathImage();
    // Block 1 follows the magic and its two header words.
    EXPECT_EQ(DspWords(0xFFFA00, 29), std::vector<uint32_t>(image.begin() + 3, image.begin() + 32));
    EXPECT_EQ(DspWord(0x21F8), 0x17u);

    // A word of the image changed behind the library stays changed.
    ASSERT_EQ(TALVOR_PutLong(0x5A5A5A5A, 0xFFFA70), 1);
    const auto x = Ramp(3);
    float z[3] = {};
    ASSERT_EQ(add(x.data(), x.data(), 3, z), 1);
    EXPECT_EQ(DspWord(0xFFFA70), 0x5A5A5A5Au);
    EXPECT_EQ(init_calvix(), 1);
    EXPECT_EQ(DspWord(0xFFFA70), 0x5A5A5A5Au);
}

TEST_F(Protocol, AddPlacesThreeAreasAndWritesItsBlock) {
    const auto x = Ramp(5);
    const auto y = Ramp(5, -3.0f);
    std::vector<float> z(5);
    ASSERT_EQ(add(x.data(), y.data(), 5, z.data()), 1);
    EXPECT_EQ(DspWords(0x3C, 5), (std::vector<uint32_t>{0xE10, 5, kBase, kBase + 20, kBase + 40}));
    EXPECT_EQ(ConvertedOperand(kBase, 5), x);
    EXPECT_EQ(ConvertedOperand(kBase + 20, 5), y);
    // The second call starts again at the base of the work area.
    ASSERT_EQ(sub(y.data(), x.data(), 2, z.data()), 1);
    EXPECT_EQ(DspWords(0x3C, 5), (std::vector<uint32_t>{0xEBC, 2, kBase, kBase + 8, kBase + 16}));
}

TEST_F(Protocol, InnerReservesThreeAreasAndCopiesBackOneFloat) {
    const auto x = Ramp(4);
    float r[2] = {0.0f, 123.0f};
    ASSERT_EQ(inner(x.data(), x.data(), 4, r), 1);
    EXPECT_EQ(DspWords(0x3C, 5), (std::vector<uint32_t>{0x10FC, 4, kBase, kBase + 16, kBase + 32}));
    EXPECT_FLOAT_EQ(r[0], 1 + 1.5625f + 2.25f + 3.0625f);
    EXPECT_EQ(r[1], 123.0f);
}

TEST_F(Protocol, FirFindsHRightAfterX) {
    const int n = 16, m = 3;
    const auto x = Ramp(n);
    const auto h = Ramp(m, 100.0f);
    const auto d = Ramp(n, -1.0f);
    std::vector<float> y(m);
    ASSERT_EQ(fir(x.data(), h.data(), m, d.data(), n, y.data()), 1);
    const uint32_t D = kBase + 4 * (n + m);
    EXPECT_EQ(DspWords(0x3C, 6), (std::vector<uint32_t>{0x1914, kBase, 3, D, 16, D + 64}));
    EXPECT_EQ(ConvertedOperand(0x26B4, m), h);
}

TEST_F(Protocol, OptionalOperandsLeaveZeroInTheBlock) {
    const int n = 2;
    const float a[4] = {2, 1, 1, 3};
    const float b[2] = {1, 2};
    float a2[4] = {}, b2[2] = {};
    gauss(a, b, n, a2, b2, nullptr);
    EXPECT_EQ(DspWords(0x3C, 6), (std::vector<uint32_t>{0x1714, 2, 4, kBase, kBase + 16, 0}));

    const float x[2] = {1, 2}, h[2] = {3, 4};
    float y1[2], y2[2];
    convolve(x, h, nullptr, n, y1, y2);
    // T (8n), X, H, then W reserved without a window.
    EXPECT_EQ(DspWords(0x3C, 8),
              (std::vector<uint32_t>{0xC28, kBase, 2, 0, kBase + 16, kBase + 24, kBase + 32, 0}));
    const float w[2] = {0.5f, 0.5f};
    convolve(x, h, w, n, y1, y2);
    EXPECT_EQ(DspWord(0x3C + 28), 1u);
}

TEST_F(Protocol, FunctionEntriesOfTheRangeAndVectorWrappers) {
    struct Case {
        int (*range)(float, float, float*, int);
        int (*vector)(const float*, int, float*);
        uint32_t entry;
    };
    const Case cases[] = {{inv_array, vinv, 0x218},
                          {sqrt_array, vsqrt, 0x2AC},
                          {sin_array, vsin, 0x3D0},
                          {cos_array, vcos, 0x464},
                          {log10_array, vlog10, 0x488}};
    const float x[2] = {1.0f, 2.0f};
    float y[2];
    for (const Case& c : cases) {
        ASSERT_EQ(c.range(1.0f, 0.5f, y, 2), 1);
        const auto block = DspWords(0x3C, 4);
        EXPECT_EQ(block[0], 0x1AC4u);
        EXPECT_EQ(block[1], c.entry);
        EXPECT_EQ(block[2], 2u);
        EXPECT_EQ(block[3], kBase);
        ASSERT_EQ(c.vector(x, 2, y), 1);
        EXPECT_EQ(DspWords(0x3C, 4), (std::vector<uint32_t>{0x1B4C, c.entry, kBase, 2}));
    }
}

TEST_F(Protocol, SetWaitsStoresTheCodesForTheNextCall) {
    EXPECT_EQ(set_waits(2, 3), 1);
    EXPECT_EQ(DspWords(0x3C, 3), (std::vector<uint32_t>{0x221C, 2, 3}));
    EXPECT_EQ(DspWord(0x21F8), 0x1Bu);
    EXPECT_EQ(set_waits(7, 5), 1);  // only the low two bits count
    EXPECT_EQ(DspWord(0x21F8), 0x23u);
    EXPECT_EQ(set_waits(0, 0), 1);
    EXPECT_EQ(DspWord(0x21F8), 0u);
}

TEST_F(Protocol, ARoutineThatNeverFinishesIsHaltedAtTheTimeLimit) {
    ASSERT_EQ(init_calvix(), 1);
    SetTimeLimit(std::chrono::milliseconds(200));
    const auto start = std::chrono::steady_clock::now();
    // The frame's own idle loop never returns to set PIR.
    EXPECT_EQ(Call({0x30}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(TALVOR_Pcr() & 1, 0);
    SetTimeLimit(std::chrono::milliseconds(CALVIX_TIME_LIMIT_MS));
    // The next routine works as usual.
    const float x[1] = {2.0f};
    float z[1] = {};
    EXPECT_EQ(add(x, x, 1, z), 1);
    EXPECT_EQ(z[0], 4.0f);
}

TEST_F(Protocol, AServiceGoneDuringUseFailsAtOnceInsteadOfWaiting) {
    ASSERT_EQ(init_calvix(), 1);
    driver_->stop();
    const float x[2] = {1.0f, 2.0f};
    float z[2] = {7.0f, 7.0f};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(add(x, x, 2, z), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(z[0], 7.0f);
    // A failed read of PIR is no completion value.
    EXPECT_EQ(set_waits(1, 1), 0);
}

TEST_F(Protocol, ABoardHeldByAnotherProgramFailsCleanly) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another program holding the device until it is told to go.
        talvor::testing::reset_board_control();
        const char opened = TALVOR_Open() == 1 ? 'y' : 'n';
        (void)!write(ready[1], &opened, 1);
        pause();
        _exit(0);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    float z[2] = {7.0f, 7.0f};
    const float x[2] = {1.0f, 2.0f};
    EXPECT_EQ(init_calvix(), 0);
    EXPECT_EQ(add(x, x, 2, z), 0);
    EXPECT_EQ(vsin(x, 2, z), 0);
    EXPECT_EQ(z[0], 7.0f);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // Once the other program is gone the library loads and works.
    EXPECT_EQ(add(x, x, 2, z), 1);
    EXPECT_EQ(z[1], 4.0f);
}

}  // namespace
}  // namespace talvor::calvix::testing
