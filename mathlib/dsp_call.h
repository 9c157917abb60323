#pragma once
// The library's state and the one way a routine runs on the DSP: operands
// reserved in the work area, a parameter block, the DSP started and polled.
#include <chrono>
#include <cstdint>
#include <initializer_list>

namespace talvor::calvix {

// Loads the image once, empties the work area; false when the board cannot
// be used.
bool Init();

// Reserves bytes in the work area and writes host (when given) there in one
// transfer; gives the operand's DSP address.
uint32_t Place(const void* host, uint32_t bytes);
// Reserves without writing.
inline uint32_t Reserve(uint32_t bytes) {
    return Place(nullptr, bytes);
}
// One transfer back when host is given; 1, or 0 for a failed transfer.
int CopyBack(void* host, uint32_t dsp_address, uint32_t bytes);

// Writes the block (entry first), starts the DSP and waits for PIR. Gives
// the completion value (1), or 0 when the DSP did not finish within the
// time limit; the DSP is halted either way.
int Call(std::initializer_list<uint32_t> block);

// The 32-bit pattern of a float, for the block.
uint32_t Bits(float value);

// Test hooks: forget the loaded image (a new service, a new board) and
// change the time limit of the poll.
void ForgetImage();
void SetTimeLimit(std::chrono::milliseconds limit);

}  // namespace talvor::calvix
