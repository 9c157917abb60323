/*
 * Puts one AdConverter on each processor's serial port and turns DSP cycle counts into board
 * nanoseconds at 80 ns per cycle. Output and TakeInput bump the epoch, while InputFull and
 * NextEvent only look, so a core may treat the device as unchanged between them. ZelkanAttachment
 * owns the devices and attaches them under the board lock, then detaches them in its destructor.
 */
#include "board/zelkan/serial_attachment.h"

namespace talvor::adboard {

void ZelkanSerial::Output(uint32_t value, int, uint64_t cycle) {
    converter_.OnObufWrite(value, cycle * kNanosecondsPerCycle);
    // Epoch changes on each obuf write and each ibuf take, the two calls that alter converter
    // state.
    ++epoch_;
}

bool ZelkanSerial::InputFull(uint64_t cycle) {
    // A program waiting on an empty ibuf may be treated as idle: the core
    // sleeps until NextEvent and resumes at that very cycle.
    return converter_.IbufReady(cycle * kNanosecondsPerCycle);
}

uint32_t ZelkanSerial::TakeInput(uint64_t cycle) {
    ++epoch_;
    return converter_.ReadIbuf(cycle * kNanosecondsPerCycle);
}

uint64_t ZelkanSerial::NextEvent(uint64_t cycle) {
    const uint64_t next_ns = converter_.NextConversion(cycle * kNanosecondsPerCycle);
    // Ceiling division, so the wake-up is never before the conversion: 7300 ns is 91.25 cycles,
    // giving cycle 92.
    return (next_ns + kNanosecondsPerCycle - 1) / kNanosecondsPerCycle;
}

ZelkanAttachment::ZelkanAttachment(board::HostInterface& board, const BoardDescription& description)
    : board_(board) {
    // The board mutex is held while every core's port is set.
    std::lock_guard<std::mutex> lock(board_.mutex());
    for (int i = 0; i < board_.processor_count(); ++i) {
        devices_.push_back(std::make_unique<ZelkanSerial>(description));
        board_.processor(i).core().AttachSerial(devices_.back().get());
    }
}

// The destructor body runs before devices_ is destroyed, so cores drop their pointers first.
ZelkanAttachment::~ZelkanAttachment() {
    std::lock_guard<std::mutex> lock(board_.mutex());
    for (int i = 0; i < board_.processor_count(); ++i) {
        board_.processor(i).core().AttachSerial(nullptr);
    }
}

std::unique_ptr<ZelkanAttachment> AttachZelkan(board::HostInterface& board, const std::string& path,
                                               std::string* error) {
    BoardDescription description = DefaultBoard();
    // An empty path keeps the default board; a failed load returns null with *error already set by
    // LoadBoardDescription.
    if (!path.empty()) {
        auto loaded = LoadBoardDescription(path, error);
        if (!loaded) return nullptr;
        description = std::move(*loaded);
    }
    return std::make_unique<ZelkanAttachment>(board, description);
}

}  // namespace talvor::adboard
