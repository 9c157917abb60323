#pragma once
// What one A/D channel sees at its input: a waveform as a function of time,
// in converter counts before clipping.
#include <cstdint>
#include <memory>
#include <string>

#include "board/zelkan/wav_file.h"

namespace talvor::adboard {

enum class Waveform { kSine, kSquare, kTriangle, kDc, kNoise, kSpike, kWav };

struct SignalDefinition {
    Waveform waveform = Waveform::kDc;
    double amplitude = 0.0;              // peak, counts (sine, square, triangle, noise)
    double frequency = 1.0;              // Hz (sine, square, triangle)
    double phase = 0.0;                  // fraction of a period, 0..1, added at t = 0
    double duty = 0.5;                   // square: fraction of the period spent high
    double offset = 0.0;                 // counts added to every waveform (the DC level)
    uint64_t seed = 1;                   // noise
    double time = 0.0;                   // spike: seconds after the board started
    double width = 0.001;                // spike: seconds
    double value = 0.0;                  // spike: counts added at the spike
    double gain = 1.0;                   // wav: factor on the file's samples
    std::shared_ptr<const WavFile> wav;  // wav: the file, shared by its channels
    int wav_channel = 0;                 // wav: which channel of the file
};

// The input at `time_ns` after the board started, unclipped.
double SignalValue(const SignalDefinition& source, uint64_t time_ns);

// The value as the converter delivers it: rounded and clipped to 16 bits.
int16_t Clip16(double value);

}  // namespace talvor::adboard
