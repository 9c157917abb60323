/*
 * Streams the source through a fixed buffer of kCapacity bytes plus one, so the end-of-text byte
 * always fits after a full load. ReadMore reads until the buffer is full or the stream ends, and
 * Refill slides the kept tail to the front before reading more.
 */
#include "assembler/source_reader.h"

#include <cstring>

namespace talvor::assembler {

SourceReader::SourceReader(std::istream& source) : source_(source), buffer_(kCapacity + 1) {
    buffer_[0] = kEndOfText;
}

void SourceReader::Start() {
    source_.clear();
    source_.seekg(0);
    end_ = 0;
    exhausted_ = false;
    ReadMore();
}

void SourceReader::ReadMore() {
    while (!exhausted_ && end_ < kCapacity) {
        source_.read(buffer_.data() + end_, static_cast<std::streamsize>(kCapacity - end_));
        const std::streamsize got = source_.gcount();
        end_ += static_cast<std::size_t>(got);
        if (got == 0 || !source_) exhausted_ = true;
    }
    buffer_[end_] = kEndOfText;
}

std::size_t SourceReader::Refill(std::size_t keep) {
    // Nothing moves when the source is used up, keep is 0 or keep lies past the data; the 0 return
    // tells the scanner no space was freed.
    if (exhausted_ || keep == 0 || keep > end_) return 0;
    std::memmove(buffer_.data(), buffer_.data() + keep, end_ - keep);
    end_ -= keep;
    ReadMore();
    return keep;
}

}  // namespace talvor::assembler
