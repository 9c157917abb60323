#pragma once
// Read access to one acquisition buffer: rows of 16-bit little-endian
// samples, one per channel in channel-list order.

#include <cstddef>
#include <cstdint>
#include <span>

namespace talvor::rondel {

class BufferView {
  public:
    BufferView(std::span<const uint8_t> bytes, int32_t channels, int32_t rows)
        : bytes_(bytes), channels_(channels), rows_(rows) {}

    int16_t Sample(int32_t row, int32_t channel_index) const {
        const size_t at = (static_cast<size_t>(row) * channels_ + channel_index) * 2;
        return static_cast<int16_t>(bytes_[at] | (bytes_[at + 1] << 8));
    }
    int32_t channels() const { return channels_; }
    int32_t rows() const { return rows_; }
    std::span<const uint8_t> bytes() const { return bytes_; }

  private:
    std::span<const uint8_t> bytes_;
    int32_t channels_;
    int32_t rows_;
};

}  // namespace talvor::rondel
