// The output buffer: the KV image as it is built, with the location counter
// and the emission primitives every statement encoder uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "assembler/diagnostics.h"

namespace talvor::assembler {

// Where the bytes from `offset` on (up to the next origin) came from.
struct Origin {
    std::size_t offset;
    int line;
};

class OutputBuffer {
  public:
    static constexpr std::size_t kCapacity = 65520;

    // Allocates the buffer; throws std::bad_alloc when it cannot.
    explicit OutputBuffer(Diagnostics& diagnostics);

    // Empties the image and sets the location counter to 0 (start of a pass),
    // then writes the magic word.
    void StartImage();
    // Appends the terminator record (address 0xFFFFFFFF, count 0).
    void FinishImage();

    // Opens a new record at the location counter unless the open one already
    // ends there.
    void BeginRecord();
    void EmitWord(uint32_t word);
    // The low `size` bytes (1, 2 or 4) of `value`, little-endian.
    void EmitDatum(uint32_t value, int size);
    // Takes the last emitted word back out and returns it.
    uint32_t RetractWord();
    // ORs `bits` into the word at byte offset `offset` of the image.
    void Patch(std::size_t offset, uint32_t bits);
    uint32_t WordAt(std::size_t offset) const;

    // Byte offset in the image where the next byte goes (for later patches).
    std::size_t size() const { return size_; }
    uint32_t location() const { return location_; }
    void set_location(uint32_t location) { location_ = location; }

    // The image as little-endian words (the size is a multiple of 4 between
    // global statements and after FinishImage).
    std::vector<uint32_t> Words() const;

    // The source line of what is emitted, asked at each emission (for the
    // listing with source lines); without it nothing is recorded.
    void set_line_source(std::function<int()> line_source) {
        line_source_ = std::move(line_source);
    }
    // Image offsets with the line that emitted them, in offset order.
    std::span<const Origin> origins() const { return origins_; }

  private:
    void Append(uint32_t value, std::size_t bytes);
    void Reserve(std::size_t bytes);
    void AddToRecord(std::size_t bytes);

    Diagnostics& diagnostics_;
    std::vector<uint8_t> bytes_;
    std::size_t size_ = 0;
    uint32_t location_ = 0;
    bool record_open_ = false;
    std::size_t record_header_ = 0;  // offset of the open record's address word
    std::function<int()> line_source_;
    std::vector<Origin> origins_;
};

}  // namespace talvor::assembler
