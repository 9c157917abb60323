/*
 * Evaluates a channel's input at a nanosecond instant as a pure function of its definition and the
 * time, so any instant can be converted again or out of order with the same result. Clip16 then
 * rounds that value into the converter's 16-bit range.
 */
#include "board/zelkan/signal_source.h"

#include <cmath>
#include <numbers>

namespace talvor::adboard {
namespace {

// Lies in [0, 1) for negative input too: -0.25 gives 0.75.
double fraction(double x) {
    return x - std::floor(x);
}

// One well-mixed 64-bit value per (seed, instant): the noise is the same
// whenever the same instant is converted, and independent of call order.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

double triangle(double cycle_fraction) {
    // Starts at 0 rising, as a sine does.
    if (cycle_fraction < 0.25) return 4.0 * cycle_fraction;
    if (cycle_fraction < 0.75) return 2.0 - 4.0 * cycle_fraction;
    return 4.0 * cycle_fraction - 4.0;
}

}  // namespace

double SignalValue(const SignalDefinition& s, uint64_t time_ns) {
    const double t = static_cast<double>(time_ns) * 1e-9;
    // Phase is in cycles: 0.25 starts a sine at its peak.
    const double cycle = fraction(s.frequency * t + s.phase);
    switch (s.waveform) {
        case Waveform::kSine:
            return s.offset + s.amplitude * std::sin(2.0 * std::numbers::pi * cycle);
        case Waveform::kSquare:
            // With duty 0.3 the output is high for the first 30% of each period.
            return s.offset + (cycle < s.duty ? s.amplitude : -s.amplitude);
        case Waveform::kTriangle:
            return s.offset + s.amplitude * triangle(cycle);
        case Waveform::kDc:
            return s.offset;
        case Waveform::kNoise: {
            const uint64_t bits = mix(s.seed ^ mix(time_ns));
            // The top 53 bits scaled by 2^-53 give [0, 1); the next line maps that to [-amplitude,
            // +amplitude).
            const double uniform = static_cast<double>(bits >> 11) * 0x1.0p-53;  // [0, 1)
            return s.offset + s.amplitude * (2.0 * uniform - 1.0);
        }
        case Waveform::kSpike:
            // The spike window is half-open in seconds: time=1.5 width=0.01 covers [1.5, 1.51).
            return s.offset + (t >= s.time && t < s.time + s.width ? s.value : 0.0);
        case Waveform::kWav:
            return s.offset + (s.wav ? s.gain * s.wav->SampleAt(s.wav_channel, t) : 0.0);
    }
    return 0.0;
}

int16_t Clip16(double value) {
    if (std::isnan(value)) return 0;
    // nearbyint follows the current rounding mode, by default to nearest even, so 2.5 becomes 2;
    // 50000 then clips to 32767.
    const double rounded = std::nearbyint(value);
    if (rounded > 32767.0) return 32767;
    if (rounded < -32768.0) return -32768;
    return static_cast<int16_t>(rounded);
}

}  // namespace talvor::adboard
