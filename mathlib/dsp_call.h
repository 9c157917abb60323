#pragma once
// The library's state and the one way a routine runs on the DSP: operands
// reserved in the work area, a parameter block, the DSP started and polled.
// Every failure leaves its reason for calvix_error_text.
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace talvor::calvix {

// Runs one exported routine: clears the last error and runs body. When the
// channel of an earlier call turns out to be broken (the service was
// restarted) before the DSP was started, opens, loads and runs body once
// more.
int RunRoutine(const char* name, const std::function<int()>& body);

// Refuses, before anything is written, counts below 0 and operands (plus
// scratch the DSP routine uses past them) that would run past the work
// area; the error names the count. counts pairs a name with its value.
struct Count {
    const char* name;
    int value;
};
bool Admit(std::initializer_list<Count> counts, std::initializer_list<uint64_t> bytes,
           uint64_t scratch = 0);

// Loads the image when it is not loaded (first use, after a failure, after
// the channel was closed), empties the work area; false when the board
// cannot be used.
bool Init();

// Reserves bytes in the work area for host (when given), written there by
// the Call that follows, together with the operands placed next to it;
// gives the operand's DSP address. host must stay as it is until then. A
// failed transfer is kept, and the call refuses to start.
uint32_t Place(const void* host, uint32_t bytes);
// Reserves without writing.
inline uint32_t Reserve(uint32_t bytes) {
    return Place(nullptr, bytes);
}
// One transfer back when host is given; 1, or 0 for a failed transfer.
int CopyBack(void* host, uint32_t dsp_address, uint32_t bytes);

// Writes the placed operands and the block (entry first), starts the DSP
// as Go leaves it and waits for PIR. Gives
// the completion value (1), or 0 when the DSP did not finish within the
// time limit or a transfer failed; the DSP is halted either way, and after
// a failure the next routine loads the image again.
int Call(std::initializer_list<uint32_t> block);

// The 32-bit pattern of a float, for the block.
uint32_t Bits(float value);

// The reason of the last failure ("" after a success), and setting one.
const std::string& ErrorText();
void SetError(std::string text);

// Test hooks: forget the loaded image (a new service, a new board) and
// change the time limit of the poll.
void ForgetImage();
void SetTimeLimit(std::chrono::milliseconds limit);

}  // namespace talvor::calvix
