// The input buffer: the source streams through 65520 bytes of text. The byte
// 0x1A always follows the last byte read and marks the end of the text.
#pragma once

#include <cstddef>
#include <istream>
#include <vector>

namespace talvor::assembler {

inline constexpr char kEndOfText = 0x1A;

class SourceReader {
  public:
    static constexpr std::size_t kCapacity = 65520;

    // Allocates the buffer; throws std::bad_alloc when it cannot.
    explicit SourceReader(std::istream& source);

    // Rewinds the source and reads its first piece (each pass starts here).
    void Start();

    const char* data() const { return buffer_.data(); }
    // Offset of the end-of-text byte that follows the bytes read so far.
    std::size_t end() const { return end_; }
    // True when the whole source has been read into the buffer.
    bool exhausted() const { return exhausted_; }

    // Moves the text from `keep` to the end to the front of the buffer and
    // fills the freed space with the next bytes of the source. Returns the
    // distance everything moved (which is `keep`); when nothing could be read
    // because the kept text fills the buffer, returns 0 and changes nothing.
    std::size_t Refill(std::size_t keep);

  private:
    void ReadMore();

    std::istream& source_;
    std::vector<char> buffer_;
    std::size_t end_ = 0;
    bool exhausted_ = false;
};

}  // namespace talvor::assembler
