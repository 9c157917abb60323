#pragma once
// A board that hands out prepared buffers, and keys that quit when it has
// none left: the run without hardware.

#include <cstdint>
#include <deque>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "rondel/board.h"

namespace talvor::rondel::testing {

class FakeBoard : public Board {
  public:
    int32_t init_result = 1;
    std::deque<std::vector<uint8_t>> buffers;  // handed out in order
    // Buffer counts after whose GetData the next buffer is already waiting
    // (the PC fell behind).
    std::vector<int> overflow_after;
    // Buffer counts after whose GetData the board fills and overwrites one
    // buffer unseen (the PC polled too late).
    std::vector<int> lost_after;
    // The GetData call with this count (from 1) fails as a broken channel
    // does: the buffer is left partly written and every later call fails.
    int channel_breaks_at = 0;
    std::vector<std::string> calls;
    int32_t base_io = 0;
    std::vector<int32_t> channel_list;
    int taken = 0;

    int32_t SetBaseIo(int32_t port) override;
    int32_t Init(int32_t channels, int32_t ch_buf_pts, int32_t ncount, float filter_coeff,
                 float filter_scale, const int32_t* channel_list) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t Close() override;
    int32_t IsReady() override;
    int32_t GetData(int32_t which, void* dest, int32_t bytes) override;
    std::string LastFailure() const override { return failure_; }

  private:
    std::string failure_;
    int32_t next_which_ = 1;
    bool overflow_pending_ = false;
    bool just_taken_ = false;
};

class FakeKeys : public Keys {
  public:
    explicit FakeKeys(std::function<bool()> quit_when) : quit_when_(std::move(quit_when)) {}
    int32_t start_key = '\r';
    int checks = 0;
    int32_t Wait() override { return start_key; }
    int32_t Check() override {
        ++checks;
        return quit_when_() ? 'q' : -1;
    }

  private:
    std::function<bool()> quit_when_;
};

// Runs rondel on a settings text in the current directory.
struct RunResult {
    int status;
    std::string console;
};
RunResult RunWithSettings(const std::string& settings_text, FakeBoard& board, FakeKeys& keys,
                          int64_t* slept_ms = nullptr);

// A buffer of `rows` rows of `channels` samples, sample(row, channel).
std::vector<uint8_t> MakeBuffer(int channels, int rows,
                                const std::function<int16_t(int row, int channel)>& sample);

}  // namespace talvor::rondel::testing
