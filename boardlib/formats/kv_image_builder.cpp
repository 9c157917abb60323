// Building a KV image in memory as 32-bit words.
#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {

KvImageBuilder::KvImageBuilder() {
    words_.push_back(kKvMagic);
}

void KvImageBuilder::begin_record(uint32_t address) {
    words_.push_back(address);
    words_.push_back(0);
    // This index is never 0, because the magic sits at 0, so 0 can mean that no record is open.
    open_record_count_index_ = words_.size() - 1;
    next_address_ = address;
}

void KvImageBuilder::add_word(uint32_t word) {
    if (!has_open_record()) begin_record(next_address_);
    words_.push_back(word);
    // The count is in bytes, so each word adds 4. next_address_ follows it, so an implicitly
    // opened record continues where the data ended.
    words_[open_record_count_index_] += 4;
    next_address_ += 4;
}

void KvImageBuilder::add_bytes(std::span<const uint8_t> bytes) {
    // Five bytes {1,2,3,4,5} become 0x04030201 and 0x00000005.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        uint32_t word = 0;
        for (std::size_t k = 0; k < 4 && i + k < bytes.size(); ++k) {
            word |= static_cast<uint32_t>(bytes[i + k]) << (8 * k);
        }
        add_word(word);
    }
}

std::vector<uint32_t> KvImageBuilder::finish() {
    words_.push_back(kKvEndAddress);
    words_.push_back(0);
    std::vector<uint32_t> image;
    // The swap hands out the words and leaves words_ empty, and the magic then starts the next
    // image.
    image.swap(words_);
    words_.push_back(kKvMagic);
    open_record_count_index_ = 0;
    next_address_ = 0;
    return image;
}

}  // namespace talvor::formats
