#pragma once
// IEEE single <-> DSP float words for tests, through the board library's
// own conversions (the independent reference for the DAU model).
#include <cstdint>
#include <cstring>

#include "talvor.h"

namespace talvor::board::testing {

inline uint32_t ToDsp(float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    TALVOR_IeeeToDspf(&word);
    return word;
}

inline float FromDsp(uint32_t word) {
    TALVOR_DspfToIeee(&word);
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

}  // namespace talvor::board::testing
