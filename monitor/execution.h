#pragma once
// Running the DSP program: to a breakpoint through the stub, a single step,
// a free run, and halt. The planted code is always put back at a stop.
#include <cstdint>

namespace talvor::monitor {

struct Monitor;

// Handshake addresses shared with the stub (stub/stub.dsp).
inline constexpr uint32_t kStopFlag = 0xFFF800;
inline constexpr uint32_t kSaveArea = 0xFFF804;
inline constexpr uint32_t kStubEntry = 0xFFF88C;
inline constexpr uint32_t kWaitWord = 0xFFF9D0;
inline constexpr uint32_t kResumeWords = 0xFFF9D8;
inline constexpr uint32_t kReleaseWord = 0xBFE0F9D8;  // goto kResumeWords

// The two words that restore r1 and return to the stop address.
void resume_words(uint32_t saved_r1, uint32_t stop_address, uint32_t words[2]);

// Their boxes ignore F5, so that a held F5 does not dismiss them.
void run_to_breakpoint(Monitor& m, uint32_t address);
void single_step(Monitor& m);
void go(Monitor& m);
void halt(Monitor& m);
// Keeps the stop line in the upper half of the unassemble window.
void follow_stop_address(Monitor& m);

}  // namespace talvor::monitor
