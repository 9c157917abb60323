/*
 * Implements the backends' out-of-line members. BoardPorts passes string transfers straight to the
 * board model, and FloatingBus fills a read buffer with 0xFF bytes. LoggingPorts performs each
 * operation on the inner ports first, then appends one line to its file and flushes it, so a line
 * appears only once the operation has returned.
 */
#include "board/port_backends.h"

#include <cstring>

namespace talvor::board {

void BoardPorts::in16_string(uint32_t port, uint8_t* buffer, size_t words) {
    board_.in16_string(port, buffer, words);
}

void BoardPorts::out16_string(uint32_t port, const uint8_t* buffer, size_t words) {
    board_.out16_string(port, buffer, words);
}

void FloatingBus::in16_string(uint32_t, uint8_t* buffer, size_t words) {
    // Each word takes two bytes, so 3 words fill 6 bytes, all 0xFF, which reads back as 0xFFFF per
    // word, the same as in16.
    std::memset(buffer, 0xFF, words * 2);
}

std::unique_ptr<LoggingPorts> LoggingPorts::open(PortIo& inner, const std::string& path) {
    // The file is opened for appending, so later runs add to an existing log. A file that cannot
    // be opened yields null rather than a wrapper without a file.
    std::FILE* file = std::fopen(path.c_str(), "a");
    if (file == nullptr) return nullptr;
    return std::unique_ptr<LoggingPorts>(new LoggingPorts(inner, file));
}

LoggingPorts::~LoggingPorts() {
    std::fclose(file_);
}

uint16_t LoggingPorts::in16(uint32_t port) {
    uint16_t value = inner_.in16(port);
    std::fprintf(file_, "in16 0x%X 0x%04X\n", port, value);
    std::fflush(file_);
    return value;
}

void LoggingPorts::out16(uint32_t port, uint16_t value) {
    inner_.out16(port, value);
    std::fprintf(file_, "out16 0x%X 0x%04X\n", port, value);
    std::fflush(file_);
}

void LoggingPorts::in16_string(uint32_t port, uint8_t* buffer, size_t words) {
    inner_.in16_string(port, buffer, words);
    // String transfers log only the port and the word count, not the data moved.
    std::fprintf(file_, "ins16 0x%X count %zu\n", port, words);
    std::fflush(file_);
}

void LoggingPorts::out16_string(uint32_t port, const uint8_t* buffer, size_t words) {
    inner_.out16_string(port, buffer, words);
    std::fprintf(file_, "outs16 0x%X count %zu\n", port, words);
    std::fflush(file_);
}

void LoggingPorts::out8(uint32_t port, uint8_t value) {
    inner_.out8(port, value);
    std::fprintf(file_, "out8 0x%X 0x%02X\n", port, value);
    std::fflush(file_);
}

}  // namespace talvor::board
