#pragma once
// What a run needs from the outside world: the acquisition board, the
// console keys and a pause. The program uses the acquisition library and
// the real console; tests substitute their own.

#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>

namespace talvor::rondel {

class Board {
  public:
    virtual ~Board() = default;
    virtual int32_t SetBaseIo(int32_t port) = 0;
    virtual int32_t Init(int32_t channels, int32_t ch_buf_pts, int32_t ncount, float filter_coeff,
                         float filter_scale, const int32_t* channel_list) = 0;
    virtual int32_t Start() = 0;
    virtual int32_t Stop() = 0;
    virtual int32_t Close() = 0;
    virtual int32_t IsReady() = 0;
    virtual int32_t GetData(int32_t which, void* dest, int32_t bytes) = 0;
    // Why the last call failed, or a request inside it failed even though
    // its result does not say so; empty when nothing failed (or nothing is
    // known).
    virtual std::string LastFailure() const { return {}; }
};

class Keys {
  public:
    virtual ~Keys() = default;
    virtual int32_t Wait() = 0;   // waits for a key; -1 when input has ended
    virtual int32_t Check() = 0;  // -1 when no key waits
};

struct Environment {
    Board& board;
    Keys& keys;
    std::ostream& console;
    std::function<void(int64_t milliseconds)> sleep;
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

}  // namespace talvor::rondel
