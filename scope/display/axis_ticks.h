#pragma once
// Tick values for the time and amplitude axes, and their labels.

#include <string>
#include <vector>

namespace talvor::scope {

// Round values (1, 2 or 5 times a power of ten apart) from lo to hi, at
// most about `max_ticks` of them.
std::vector<double> NiceTicks(double lo, double hi, int max_ticks);

// The distance between ticks that NiceTicks would choose.
double NiceStep(double span, int max_ticks);

// "250 ms", "1.5 s", "40 us": the unit chosen by the tick step.
std::string FormatSeconds(double seconds, double step);

// "12.5 Hz", "1.02 kHz".
std::string FormatHertz(double hertz);

}  // namespace talvor::scope
