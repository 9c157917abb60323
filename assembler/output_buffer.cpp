/*
 * Builds the KV image in a fixed-size byte vector: a magic word, then records of an address word,
 * a byte count and the data, ended by a terminator record. BeginRecord opens or continues a record
 * at the location counter. The Emit methods append bytes and grow the open record's count in
 * place. StartImage resets all of this at the start of each pass.
 */
#include "assembler/output_buffer.h"

#include "boardlib/formats/kv_formats.h"

namespace talvor::assembler {
namespace {

// Words in the image are little-endian, with byte 0 the lowest.
uint32_t LoadWord(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void StoreWord(uint8_t* p, uint32_t word) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(word >> (8 * i));
}

}  // namespace

static_assert(OutputBuffer::kCapacity == formats::kMaxImageBytes);

OutputBuffer::OutputBuffer(Diagnostics& diagnostics)
    : diagnostics_(diagnostics), bytes_(kCapacity) {}

void OutputBuffer::StartImage() {
    size_ = 0;
    location_ = 0;
    record_open_ = false;
    record_header_ = 0;
    origins_.clear();
    Append(formats::kKvMagic, 4);
}

void OutputBuffer::FinishImage() {
    Append(formats::kKvEndAddress, 4);
    Append(0, 4);
    record_open_ = false;
}

void OutputBuffer::Reserve(std::size_t bytes) {
    if (size_ + bytes > kCapacity) diagnostics_.Fatal("output buffer overrun\n");
}

void OutputBuffer::Append(uint32_t value, std::size_t bytes) {
    Reserve(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        bytes_[size_ + i] = static_cast<uint8_t>(value >> (8 * i));
    size_ += bytes;
}

void OutputBuffer::BeginRecord() {
    if (record_open_) {
        const uint32_t address = LoadWord(&bytes_[record_header_]);
        const uint32_t count = LoadWord(&bytes_[record_header_ + 4]);
        // The open record continues only if it ends exactly at the counter. A header with address
        // 0x100 and count 8 is reused at location 0x108, but not after set_location(0x200).
        if (address + count == location_) return;
    }
    Reserve(8);
    record_header_ = size_;
    Append(location_, 4);
    Append(0, 4);
    record_open_ = true;
}

void OutputBuffer::AddToRecord(std::size_t bytes) {
    uint8_t* count = &bytes_[record_header_ + 4];
    StoreWord(count, LoadWord(count) + static_cast<uint32_t>(bytes));
    location_ += static_cast<uint32_t>(bytes);
}

void OutputBuffer::EmitWord(uint32_t word) {
    EmitDatum(word, 4);
}

void OutputBuffer::EmitDatum(uint32_t value, int size) {
    const std::size_t bytes = static_cast<std::size_t>(size);
    // Emission is always preceded by BeginRecord; a stray one still gets a
    // record rather than corrupting the image.
    if (!record_open_) BeginRecord();
    Reserve(bytes);
    if (line_source_) {
        const int line = line_source_();
        // A new origin is added only when the line changes, so consecutive words from one line
        // share the origin at the offset of the first one.
        if (origins_.empty() || origins_.back().line != line) origins_.push_back({size_, line});
    }
    Append(value, bytes);
    AddToRecord(bytes);
}

uint32_t OutputBuffer::RetractWord() {
    // Returns 0 and changes nothing when no record is open or the open record holds fewer than 4
    // bytes.
    if (!record_open_ || LoadWord(&bytes_[record_header_ + 4]) < 4) return 0;
    size_ -= 4;
    while (!origins_.empty() && origins_.back().offset >= size_) origins_.pop_back();
    const uint32_t word = LoadWord(&bytes_[size_]);
    uint8_t* count = &bytes_[record_header_ + 4];
    StoreWord(count, LoadWord(count) - 4);
    location_ -= 4;
    return word;
}

void OutputBuffer::Patch(std::size_t offset, uint32_t bits) {
    if (offset + 4 > size_) return;
    StoreWord(&bytes_[offset], LoadWord(&bytes_[offset]) | bits);
}

uint32_t OutputBuffer::WordAt(std::size_t offset) const {
    return offset + 4 <= size_ ? LoadWord(&bytes_[offset]) : 0;
}

std::vector<uint32_t> OutputBuffer::Words() const {
    // When the size is not a multiple of 4, the trailing bytes are dropped.
    std::vector<uint32_t> words(size_ / 4);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = LoadWord(&bytes_[4 * i]);
    return words;
}

}  // namespace talvor::assembler
