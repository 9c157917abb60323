#pragma once
// Acquisition parameters that follow from the settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// A settings error found after reading, with the line of the statement to
// change (0 when every value concerned is a default).
struct SettingsProblem {
    const char* message = nullptr;
    int32_t line = 0;
};

// Settings that cannot describe a runnable acquisition (a buffer larger than
// the board holds, a data file too long for the header, a rate too low);
// nothing when fine.
std::optional<SettingsProblem> CheckSizes(const Settings& settings);

// Values that run but are probably not what was meant (a rate the board
// cannot make, a buffer that takes hours, a scope directory rondel does not
// use): one line each, with the statement's line.
struct SettingsWarning {
    std::string message;
    int32_t line = 0;
};
std::vector<SettingsWarning> CheckValues(const Settings& settings, const Derived& derived);

// Poll interval: a tenth of a buffer's duration, whole milliseconds.
int64_t PollIntervalMs(const Derived& derived);

}  // namespace talvor::rondel
