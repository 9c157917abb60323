#pragma once
// The threshold trigger and the count of data files still to save.

#include <cstdint>
#include <vector>

#include "rondel/buffer_view.h"
#include "rondel/settings.h"

namespace talvor::rondel {

// True when a channel whose trigger flag is ON has a sample strictly outside
// its buffer mean +/- threshold (the window limited to the 16-bit range).
bool ThresholdTriggered(const BufferView& buffer, const std::vector<ChannelEntry>& channels,
                        uint32_t threshold);

class ThresholdTrigger {
  public:
    ThresholdTrigger(uint32_t threshold, int32_t files_to_save)
        : threshold_(threshold), files_per_trigger_(files_to_save) {}

    // Whether the buffer is kept; sets *triggered when it fired the trigger.
    bool Keep(const BufferView& buffer, const std::vector<ChannelEntry>& channels, bool* triggered);
    // Called when a data file has been completed.
    void FileCompleted() {
        if (files_left_ > 0) --files_left_;
    }
    uint32_t files_left() const { return files_left_; }

  private:
    uint32_t threshold_;
    int32_t files_per_trigger_;
    uint32_t files_left_ = 0;
};

}  // namespace talvor::rondel
