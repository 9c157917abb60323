#pragma once
// The ZELKAN A/D board as the DSP's serial port sees it, driven purely by
// simulated time (nanoseconds since the board started):
//   - conversion k happens at k x T, T = ticks x 100 ns, and converts the
//     channel that the multiplexer selects at that moment;
//   - a channel number written to obuf after conversion k has arrived
//     selects the input of conversion k + 3 (and of those after it, until
//     another number takes over);
//   - the latest conversion waits in ibuf as a signed 16-bit sample
//     (sign-extended to the 32-bit word); one arriving while the previous
//     one is unread overwrites it.
#include <cstdint>
#include <deque>

#include "board/zelkan/board_description.h"

namespace talvor::adboard {

inline constexpr uint64_t kNanosecondsPerTick = 100;
inline constexpr int kSelectionDelay = 3;  // conversions between obuf and conversion

struct ConverterStatistics {
    uint64_t conversions_read = 0;
    // Conversions that arrived in ibuf and were overwritten before the DSP
    // read them (counted from the DSP's first read): the program fell behind.
    uint64_t conversions_overwritten = 0;
    uint64_t selections = 0;  // obuf writes
};

class AdConverter {
  public:
    explicit AdConverter(BoardDescription description);

    const BoardDescription& description() const { return description_; }
    uint64_t period_ns() const { return period_ns_; }

    void OnObufWrite(uint32_t value, uint64_t time_ns);
    bool IbufReady(uint64_t time_ns) const;
    // The latest conversion, as the 32-bit word ibuf holds (the previous one
    // again when nothing new arrived).
    uint32_t ReadIbuf(uint64_t time_ns);
    // Time of the first conversion after time_ns.
    uint64_t NextConversion(uint64_t time_ns) const { return (Index(time_ns) + 1) * period_ns_; }

    // The sample conversion `index` delivers, and the channel it converts.
    int16_t ConversionValue(uint64_t index);
    int ChannelOf(uint64_t index);

    const ConverterStatistics& statistics() const { return statistics_; }
    // Counts afresh from the next read (a gap before it is not counted).
    void ResetStatistics();

  private:
    uint64_t Index(uint64_t time_ns) const { return time_ns / period_ns_; }
    // Applies the selections that have taken effect by conversion `index`.
    void AdvanceMultiplexer(uint64_t index);

    struct Selection {
        uint64_t index;  // first conversion it selects
        int channel;
    };

    BoardDescription description_;
    uint64_t period_ns_;
    int selected_ = 0;  // the multiplexer before any selection: channel 0
    uint64_t selected_from_ = 0;
    std::deque<Selection> pending_;
    bool read_once_ = false;
    uint64_t last_read_index_ = 0;
    uint32_t ibuf_word_ = 0;
    bool forgive_gap_ = false;
    ConverterStatistics statistics_;
};

}  // namespace talvor::adboard
