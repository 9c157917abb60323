#pragma once
// The DSP's architectural state: everything a program can observe apart
// from memory and the host-interface registers. Plain data without padding,
// so the spin detector can compare two copies byte for byte.
#include <cstdint>

namespace talvor::board {

struct DspState {
    double acc[4] = {0, 0, 0, 0};         // a0..a3, host doubles within the word's range
    uint32_t acc_word[4] = {0, 0, 0, 0};  // word view left by int, int24, ieee, oc
    uint32_t reg[32] = {};                // CAU registers by 5-bit code, 24-bit values;
                                          // reg[30] is the interrupt return address
    uint32_t pc = 0;                      // address of the next word to execute
    uint32_t npc = 4;                     // the word after it (a transfer's target)
    uint32_t do_start = 0;                // first word of the active do loop
    uint32_t do_last = 0;                 // its last word
    uint32_t do_remaining = 0;            // passes still to run, 0 when none is active
    uint32_t ioc = 0, dauc = 0, pcw = 0, pdr = 0, pdr2 = 0, piop = 0;
    uint8_t n = 0, z = 0, v = 0, c = 0;      // CAU flags
    uint8_t dn = 0, dz = 0, dv = 0, du = 0;  // DAU flags
    uint8_t acc_word_valid = 0;              // bit k: acc_word[k] is a0..a3's word view
    uint8_t reserved[11] = {};
};
static_assert(sizeof(DspState) == 4 * 8 + 4 * 4 + 32 * 4 + 11 * 4 + 20,
              "DspState must have no padding");

}  // namespace talvor::board
