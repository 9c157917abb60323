#pragma once
// Acquisition parameters that follow from the settings.

#include <cstdint>

#include "rondel/settings.h"

namespace talvor::rondel {

struct Derived {
    int32_t channels = 0;
    int32_t ncount = 0;
    double true_sampling_rate = 0;
    int32_t acq_buf_size = 0;       // bytes of one buffer
    uint64_t output_file_size = 0;  // bytes of one data file
    int64_t trigger_time_to_save = 0;
    int32_t oversampling = 0;
    double buffer_time = 0;  // seconds
    double filter_scale = 0;
    double filter_decay = 0;
};

// Largest buffer the board holds: two buffers above DSP address 0x1000 in
// its 16 MB memory.
inline constexpr int64_t kMaxBufferBytes = (0x1000000 - 0x1000) / 2;

// Uses the acquisition library's rate arithmetic (default timing).
Derived ComputeDerived(const Settings& settings);

// Settings that cannot describe a runnable acquisition (a buffer larger than
// the board holds, a data file too long for the header, a rate too low);
// returns the message, or nullptr when fine.
const char* CheckSizes(const Settings& settings);

// Poll interval: a tenth of a buffer's duration, whole milliseconds.
int64_t PollIntervalMs(const Derived& derived);

}  // namespace talvor::rondel
