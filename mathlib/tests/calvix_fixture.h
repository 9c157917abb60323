#pragma once
// A private talvord running its DSP as fast as the host allows, with the
// library's loaded image forgotten so that each test loads it afresh.
#include <chrono>
#include <cstdint>
#include <vector>

#include "mathlib/dsp_call.h"
#include "talvor.h"
#include "testsupport/driver_fixture.h"

namespace talvor::calvix::testing {

class CalvixTest : public talvor::testing::DriverTest {
  protected:
    std::vector<std::string> driver_args() const override { return {"--unpaced", "--no-zelkan"}; }
    // No port log: the completion wait runs on the published PIR, as for a user.
    bool with_port_log() const override { return false; }
    void SetUp() override {
        DriverTest::SetUp();
        ForgetImage();
        // The library's limit is for a routine that hangs; a long routine
        // under a sanitizer on a busy machine must not be taken for one.
        SetTimeLimit(std::chrono::minutes(2));
    }

    static std::vector<uint32_t> DspWords(uint32_t address, int count) {
        std::vector<uint32_t> words(static_cast<size_t>(count));
        EXPECT_EQ(TALVOR_Get(address, words.data(), count * 4), 1);
        return words;
    }
    static uint32_t DspWord(uint32_t address) { return DspWords(address, 1)[0]; }
};

}  // namespace talvor::calvix::testing
