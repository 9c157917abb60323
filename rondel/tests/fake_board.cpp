/*
 * Stands in for the board with a script: each GetData hands out the next queued buffer and flips
 * the expected half between 1 and 2, and IsReady reports that half once a buffer waits.
 * overflow_after, lost_after and channel_breaks_at, keyed on the running count `taken`, bend that
 * sequence into the PC falling behind, a buffer overwritten unseen, or a broken channel. Every
 * board call is logged in `calls`. RunWithSettings writes test.ini in the current directory and
 * runs RunRondel with this board, a fixed clock and a captured console, and MakeBuffer builds the
 * raw rows the queue holds.
 */
#include "rondel/tests/fake_board.h"

#include <algorithm>
#include <cstring>

#include "rondel/program.h"
#include "rondel/tests/temp_dir.h"

namespace talvor::rondel::testing {

int32_t FakeBoard::SetBaseIo(int32_t port) {
    calls.push_back("SetBaseIo");
    base_io = port;
    return 1;
}

int32_t FakeBoard::Init(int32_t channels, int32_t ch_buf_pts, int32_t ncount, float, float,
                        const int32_t* list) {
    calls.push_back("Init " + std::to_string(channels) + " " + std::to_string(ch_buf_pts) + " " +
                    std::to_string(ncount));
    // Copies exactly `channels` entries, so `list` must hold at least that many.
    channel_list.assign(list, list + channels);
    return init_result;
}

int32_t FakeBoard::Start() {
    calls.push_back("Start");
    return 1;
}
int32_t FakeBoard::Stop() {
    calls.push_back("Stop");
    // Stopping right after a count in lost_after drops one more queued buffer and flips the
    // expected half again, on top of what GetData did at that count.
    if (std::find(lost_after.begin(), lost_after.end(), taken) != lost_after.end()) {
        next_which_ = next_which_ == 1 ? 2 : 1;
        if (!buffers.empty()) buffers.pop_front();
    }
    overflow_pending_ = false;  // stopping clears the ready indication
    return 1;
}
int32_t FakeBoard::Close() {
    calls.push_back("Close");
    return 1;
}

int32_t FakeBoard::IsReady() {
    // Once a GetData has failed, every later poll reports the failure.
    if (!failure_.empty()) return -1;  // a failed register read
    // An overflow reports the next half ready at once, without the single 0 that normally follows
    // a take.
    if (overflow_pending_) return next_which_;
    // The next buffer is not full at the first look after taking one.
    if (just_taken_) {
        just_taken_ = false;
        return 0;
    }
    // An empty queue answers 0 on every poll, which is what FakeKeys built on `buffers.empty()`
    // waits for to quit.
    return buffers.empty() ? 0 : next_which_;
}

int32_t FakeBoard::GetData(int32_t which, void* dest, int32_t bytes) {
    if (which != 1 && which != 2) return 0;
    // With channel_breaks_at = 3, calls at taken 0 and 1 succeed and the third fails; `taken` then
    // stops growing, so the test stays true and every later call fails too.
    if (channel_breaks_at != 0 && taken + 1 >= channel_breaks_at) {
        failure_ = "the channel to the board service was lost";
        // Only the first half of dest is overwritten, so a caller sees a partly written buffer.
        std::memset(dest, 0xEE, static_cast<size_t>(bytes) / 2);
        return 1;  // as the library does after a failed read
    }
    if (!buffers.empty()) {
        std::vector<uint8_t>& b = buffers.front();
        // A queued buffer shorter than `bytes` leaves the rest of dest as it was; a longer one is
        // cut to `bytes`.
        std::memcpy(dest, b.data(), std::min<size_t>(b.size(), static_cast<size_t>(bytes)));
        buffers.pop_front();
    }
    ++taken;
    just_taken_ = true;
    // The half after the one just read: reading 1 expects 2 next.
    next_which_ = which == 1 ? 2 : 1;
    // A lost buffer flips the half back and discards the buffer the board overwrote, so the reader
    // sees a gap in the data.
    if (std::find(lost_after.begin(), lost_after.end(), taken) != lost_after.end()) {
        next_which_ = next_which_ == 1 ? 2 : 1;
        if (!buffers.empty()) buffers.pop_front();
    }
    // Set only for counts listed in overflow_after and cleared on every other take.
    overflow_pending_ =
        std::find(overflow_after.begin(), overflow_after.end(), taken) != overflow_after.end();
    return 1;
}

RunResult RunWithSettings(const std::string& settings_text, FakeBoard& board, FakeKeys& keys,
                          int64_t* slept_ms) {
    WriteText("test.ini", settings_text);
    std::ostringstream console;
    // Nothing sleeps; the callback only keeps the last requested duration.
    Environment env{board, keys, console, [slept_ms](int64_t ms) {
                        if (slept_ms) *slept_ms = ms;
                    }};
    // A fixed clock makes names and stamps that come from the time the same on every run.
    env.now = [] { return std::time_t{0x5F000000}; };
    const int status = RunRondel({"test.ini"}, env);
    return {status, console.str()};
}

std::vector<uint8_t> MakeBuffer(int channels, int rows,
                                const std::function<int16_t(int row, int channel)>& sample) {
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(channels) * rows * 2);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < channels; ++c) {
            // The cast keeps the 16-bit two's complement pattern, written low byte first: -1 gives
            // FF FF and 1000 gives E8 03; the channel varies fastest within a row.
            const uint16_t v = static_cast<uint16_t>(sample(r, c));
            out.push_back(static_cast<uint8_t>(v & 0xFF));
            out.push_back(static_cast<uint8_t>(v >> 8));
        }
    }
    return out;
}

}  // namespace talvor::rondel::testing
