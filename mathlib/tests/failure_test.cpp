// What the library does with input it cannot serve and with a channel or
// DSP that fails: refusals before anything is written, the image loaded
// again after a failure, the channel opened again after it was closed or
// lost, and calvix_error_text saying why.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "calvix.h"
#include "mathlib/math_image.h"
#include "mathlib/tests/calvix_fixture.h"

namespace talvor::calvix::testing {
namespace {

using std::chrono::steady_clock;

constexpr uint32_t kMarker = 0x5A5A5A5A;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Failures : public CalvixTest {
  protected:
    // The first word of the work area and a word of the image's constants,
    // changed behind the library: what a refused call must leave alone, and
    // what a reload puts back.
    void Mark() {
        ASSERT_EQ(TALVOR_PutLong(kMarker, kWorkAreaBase), 1);
        ASSERT_EQ(TALVOR_PutLong(kMarker, 0xFFFA70), 1);
    }
    // add of four floats gives the right sums.
    static void AddWorks() {
        const float x[4] = {1.5f, -2, 3, 123.25f};
        float z[4] = {};
        ASSERT_EQ(add(x, x, 4, z), 1) << calvix_error_text();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(z[i], 2 * x[i]);
        EXPECT_STREQ(calvix_error_text(), "");
    }
};

TEST_F(Failures, CountsThatCannotFitAreRefusedAtOnceBeforeAnythingIsWritten) {
    ASSERT_EQ(init_calvix(), 1);
    Mark();
    // A refused call must not get as far as the poll's limit.
    SetTimeLimit(std::chrono::seconds(2));
    std::vector<float> big(1'500'000, 1.0f);
    float out[4] = {7, 7, 7, 7};
    struct Case {
        const char* name;
        int (*call)(std::vector<float>& big, float* out);
        const char* reason;
    };
    const Case cases[] = {
        {"mmult with both counts negative",
         [](std::vector<float>&, float*) { return mmult(nullptr, nullptr, -2048, -2048, nullptr); },
         "negative"},
        {"add of 1 500 000",
         [](std::vector<float>& v, float* o) { return add(v.data(), v.data(), 1'500'000, o); },
         "DSP memory"},
        {"add of a negative count",
         [](std::vector<float>& v, float* o) { return add(v.data(), v.data(), -4, o); },
         "negative"},
        {"mmult 2048 x 2048 by 2048 vectors",
         [](std::vector<float>& v, float* o) { return mmult(v.data(), v.data(), 2048, 2048, o); },
         "DSP memory"},
        {"AtranA with m negative",
         [](std::vector<float>& v, float* o) { return AtranA(v.data(), v.data(), 4, -3, o, o); },
         "negative"},
        {"gauss 2100 x 2100",
         [](std::vector<float>& v, float* o) { return gauss(v.data(), v.data(), 2100, o, o, o); },
         "DSP memory"},
        {"convolve of 1 500 000",
         [](std::vector<float>& v, float* o) {
             return convolve(v.data(), v.data(), nullptr, 1'500'000, o, o);
         },
         "DSP memory"},
        {"interpolate to a negative count",
         [](std::vector<float>& v, float* o) { return interpolate(v.data(), 4, o, -1); },
         "negative"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = steady_clock::now();
        EXPECT_EQ(c.call(big, out), 0);
        EXPECT_LT(steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_TRUE(Contains(calvix_error_text(), c.reason)) << calvix_error_text();
        EXPECT_EQ(DspWord(kWorkAreaBase), kMarker);
        EXPECT_EQ(out[0], 7.0f);
    }
    // The image is untouched (not even reloaded) and serves the next call.
    EXPECT_EQ(DspWord(0xFFFA70), kMarker);
    SetTimeLimit(std::chrono::minutes(2));
    AddWorks();
}

TEST_F(Failures, ATimeoutMakesTheNextCallLoadTheImageAgain) {
    ASSERT_EQ(init_calvix(), 1);
    SetTimeLimit(std::chrono::milliseconds(200));
    // The frame's own idle loop never returns to set PIR.
    EXPECT_EQ(Call({0x30}), 0);
    EXPECT_TRUE(Contains(calvix_error_text(), "time limit")) << calvix_error_text();
    SetTimeLimit(std::chrono::minutes(2));
    Mark();
    AddWorks();
    EXPECT_EQ(DspWord(0xFFFA70), MathImage()[3 + (0xFFFA70 - 0xFFFA00) / 4]);
    // Once loaded again the image stays as it is.
    Mark();
    AddWorks();
    EXPECT_EQ(DspWord(0xFFFA70), kMarker);
}

TEST_F(Failures, AClosedChannelIsOpenedAndTheImageLoadedAgain) {
    const float x[3] = {1, 2, 3};
    float r = 0;
    ASSERT_EQ(inner(x, x, 3, &r), 1);
    EXPECT_EQ(r, 14.0f);
    ASSERT_EQ(TALVOR_Close(), 1);
    r = 0;
    EXPECT_EQ(inner(x, x, 3, &r), 1) << calvix_error_text();
    EXPECT_EQ(r, 14.0f);

    Mark();
    ASSERT_EQ(TALVOR_Close(), 1);
    EXPECT_EQ(init_calvix(), 1) << calvix_error_text();
    EXPECT_NE(DspWord(0xFFFA70), kMarker);
    EXPECT_EQ(inner(x, x, 2, &r), 1);
    EXPECT_EQ(r, 5.0f);
}

TEST_F(Failures, ARestartedServiceIsOpenedAndLoadedAgain) {
    const float x[3] = {1, 2, 3};
    float r = 0;
    ASSERT_EQ(inner(x, x, 3, &r), 1);
    driver_->stop();
    talvor::testing::DriverProcess restarted(driver_args(), false, driver_->device_dir());
    r = 0;
    EXPECT_EQ(inner(x, x, 3, &r), 1) << calvix_error_text();
    EXPECT_EQ(r, 14.0f);
    AddWorks();

    // The same when the image was to be loaded again anyway (after a
    // timeout) and the channel is found broken while loading.
    SetTimeLimit(std::chrono::milliseconds(200));
    EXPECT_EQ(Call({0x30}), 0);
    SetTimeLimit(std::chrono::minutes(2));
    restarted.stop();
    talvor::testing::DriverProcess again(driver_args(), false, driver_->device_dir());
    AddWorks();
}

TEST_F(Failures, WithoutAServiceTheTextSaysWhatToStart) {
    ASSERT_EQ(init_calvix(), 1);
    driver_->stop();
    const float x[2] = {1, 2};
    float z[2] = {7, 7};
    // The broken channel is given up and no service found to open again.
    EXPECT_EQ(add(x, x, 2, z), 0);
    EXPECT_FALSE(std::string(calvix_error_text()).empty());
    EXPECT_EQ(add(x, x, 2, z), 0);
    char why[512];
    TALVOR_OpenFailureText(why, sizeof why);
    const std::string text = calvix_error_text();
    EXPECT_TRUE(Contains(text, "cannot open the TALVOR device: ")) << text;
    EXPECT_TRUE(Contains(text, why)) << text;
    EXPECT_TRUE(Contains(text, "talvord")) << text;
    EXPECT_EQ(init_calvix(), 0);
    EXPECT_TRUE(Contains(calvix_error_text(), "talvord")) << calvix_error_text();
    EXPECT_EQ(z[0], 7.0f);
}

TEST_F(Failures, ABoardHeldElsewhereNamesTheProcess) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        talvor::testing::reset_board_control();
        const char opened = TALVOR_Open() == 1 ? 'y' : 'n';
        (void)!write(ready[1], &opened, 1);
        pause();
        _exit(0);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 'y');
    const float x[2] = {1, 2};
    float z[2];
    EXPECT_EQ(add(x, x, 2, z), 0);
    const std::string text = calvix_error_text();
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(Contains(text, "held by pid " + std::to_string(child))) << text;
    AddWorks();
}

TEST_F(Failures, ASingularSystemIsNamed) {
    const float a[4] = {1, 2, 2, 4}, b[2] = {1, 2};
    float a2[4], b2[2];
    ASSERT_EQ(gauss(a, b, 2, a2, b2, nullptr), 1);
    EXPECT_TRUE(std::isnan(b2[0]));
    EXPECT_TRUE(Contains(calvix_error_text(), "singular")) << calvix_error_text();
    const float regular[4] = {2, 0, 0, 4};
    ASSERT_EQ(gauss(regular, b, 2, a2, b2, nullptr), 1);
    EXPECT_STREQ(calvix_error_text(), "");
    // tridiag's first pivot is b[0].
    const float lower[2] = {0, 1}, diagonal[2] = {0, 2}, upper[2] = {1, 0};
    float d2[2];
    ASSERT_EQ(tridiag(lower, diagonal, upper, b, 2, nullptr, nullptr, nullptr, d2), 1);
    EXPECT_TRUE(std::isnan(d2[0]));
    EXPECT_TRUE(Contains(calvix_error_text(), "tridiag: singular")) << calvix_error_text();
}

TEST_F(Failures, InterpolateWithoutSamplesLeavesTheOutputAlone) {
    const float earlier[3] = {123.5f, 7, 8};
    float z[3];
    ASSERT_EQ(add(earlier, earlier, 3, z), 1);
    const float x[2] = {1, 2};
    float y[3] = {-1, -1, -1};
    EXPECT_EQ(interpolate(x, 0, y, 3), 0);
    for (float v : y) EXPECT_EQ(v, -1.0f);
    EXPECT_TRUE(Contains(calvix_error_text(), "n = 0")) << calvix_error_text();
}

TEST_F(Failures, SplineKnotsMustBeStrictlyAscending) {
    const std::vector<std::vector<float>> refused = {
        {0, 1, 1, 2}, {0, 2, 1, 3}, {3, 2, 1, 0}, {0, NAN, 1, 2}};
    const float y[4] = {0, 1, 4, 9};
    for (const auto& x : refused) {
        SCOPED_TRACE(::testing::PrintToString(x));
        std::vector<float> c(4, -1.0f), u(5, -1.0f), v(5, -1.0f);
        EXPECT_EQ(spline(x.data(), y, c.data(), c.data(), c.data(), c.data(), c.data(), u.data(),
                         v.data(), 4, 5, 0),
                  0);
        EXPECT_TRUE(Contains(calvix_error_text(), "strictly ascending")) << calvix_error_text();
        for (float value : v) EXPECT_EQ(value, -1.0f);
        for (float value : c) EXPECT_EQ(value, -1.0f);
    }
    const float x[4] = {0, 1, 2, 3};
    std::vector<float> c(4), u(5), v(5);
    ASSERT_EQ(
        spline(x, y, c.data(), c.data(), c.data(), c.data(), c.data(), u.data(), v.data(), 4, 5, 0),
        1);
    EXPECT_NEAR(v[4], 9.0f, 1e-5);
}

}  // namespace
}  // namespace talvor::calvix::testing
