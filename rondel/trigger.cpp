/*
 * Decides whether sampled buffers are saved. ThresholdTriggered checks each channel flagged to
 * trigger against its own mean plus or minus threshold. ThresholdTrigger::Keep turns a firing into
 * a count of data files still to save, and FileCompleted counts that down, so Keep keeps buffers
 * while the count is above zero.
 */
#include "rondel/trigger.h"

#include <algorithm>

namespace talvor::rondel {

bool ThresholdTriggered(const BufferView& buffer, const std::vector<ChannelEntry>& channels,
                        uint32_t threshold) {
    // Channels beyond either the buffer or the settings list are ignored.
    const int32_t count = std::min<int32_t>(buffer.channels(), channels.size());
    if (buffer.rows() <= 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        if (!channels[i].trigger) continue;
        double sum = 0;
        for (int32_t row = 0; row < buffer.rows(); ++row) sum += buffer.Sample(row, i);
        const int64_t mean = static_cast<int64_t>(sum / buffer.rows());
        // Mean 100 with threshold 50 gives the window 50..150, so a sample of 151 or 49 fires; the
        // limits are clamped to the int16 range.
        const int64_t low = std::max<int64_t>(mean - threshold, INT16_MIN);
        const int64_t high = std::min<int64_t>(mean + threshold, INT16_MAX);
        for (int32_t row = 0; row < buffer.rows(); ++row) {
            const int16_t v = buffer.Sample(row, i);
            if (v < low || v > high) return true;
        }
    }
    return false;
}

bool ThresholdTrigger::Keep(const BufferView& buffer, const std::vector<ChannelEntry>& channels,
                            bool* triggered) {
    *triggered = ThresholdTriggered(buffer, channels, threshold_);
    if (*triggered) {
        // With 3 files per trigger, a first firing sets the count to 3; firing again with 2 left
        // sets it to 4.
        files_left_ = static_cast<uint32_t>(files_per_trigger_) + (files_left_ > 0 ? 1 : 0);
        return true;
    }
    // Without a firing, buffers are kept only while files remain to be saved.
    return files_left_ > 0;
}

}  // namespace talvor::rondel
