#include "board/zelkan/serial_attachment.h"

namespace talvor::adboard {

void ZelkanSerial::Output(uint32_t value, int, uint64_t cycle) {
    converter_.OnObufWrite(value, cycle * kNanosecondsPerCycle);
    ++epoch_;
}

bool ZelkanSerial::InputFull(uint64_t cycle) {
    const bool full = converter_.IbufReady(cycle * kNanosecondsPerCycle);
    // The converter runs on its own: every look at an empty ibuf finds the
    // board a little further on. Saying so keeps the core from treating a
    // program that waits for the next conversion as idle; waking it from
    // idleness follows the wall clock, which can miss conversions a few
    // microseconds apart, while a waiting program must see every one.
    if (!full) ++epoch_;
    return full;
}

uint32_t ZelkanSerial::TakeInput(uint64_t cycle) {
    ++epoch_;
    return converter_.ReadIbuf(cycle * kNanosecondsPerCycle);
}

uint64_t ZelkanSerial::NextEvent(uint64_t cycle) {
    const uint64_t next_ns = converter_.NextConversion(cycle * kNanosecondsPerCycle);
    return (next_ns + kNanosecondsPerCycle - 1) / kNanosecondsPerCycle;
}

ZelkanAttachment::ZelkanAttachment(board::HostInterface& board, const BoardDescription& description)
    : board_(board) {
    std::lock_guard<std::mutex> lock(board_.mutex());
    for (int i = 0; i < board_.processor_count(); ++i) {
        devices_.push_back(std::make_unique<ZelkanSerial>(description));
        board_.processor(i).core().AttachSerial(devices_.back().get());
    }
}

ZelkanAttachment::~ZelkanAttachment() {
    std::lock_guard<std::mutex> lock(board_.mutex());
    for (int i = 0; i < board_.processor_count(); ++i) {
        board_.processor(i).core().AttachSerial(nullptr);
    }
}

std::unique_ptr<ZelkanAttachment> AttachZelkan(board::HostInterface& board, const std::string& path,
                                               std::string* error) {
    BoardDescription description = DefaultBoard();
    if (!path.empty()) {
        auto loaded = LoadBoardDescription(path, error);
        if (!loaded) return nullptr;
        description = std::move(*loaded);
    }
    return std::make_unique<ZelkanAttachment>(board, description);
}

}  // namespace talvor::adboard
