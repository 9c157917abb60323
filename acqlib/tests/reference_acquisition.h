#pragma once
// What the acquisition should deliver, worked out from the signals'
// definitions and the board's documented behaviour, independently of the
// DSP program and of the board model's code.
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace talvor::zelkan::testing {

struct ReferenceSetup {
    std::vector<int> channels;  // the channel list
    int count = 0;              // oversampling count minus one
    float coeff = 0.0f;
    float scale = 1.0f;
    uint64_t period_ns = 7200;
    // Channel c's input at time t (ns), before rounding and clipping.
    std::function<double(int channel, uint64_t t)> input;
};

inline int16_t converted(double v) {
    const double r = std::nearbyint(v);
    return static_cast<int16_t>(r > 32767 ? 32767 : r < -32768 ? -32768 : r);
}

// The interleaved sample stream when the program's first conversion is
// conversion `first` and it keeps up with every one after it. The first
// three conversions it reads were selected before it wrote any channel
// number: the multiplexer's power-on channel 0.
inline std::vector<int16_t> ReferenceSamples(const ReferenceSetup& s, uint64_t first,
                                             size_t samples) {
    const size_t n = s.channels.size();
    std::vector<float> f(n, 0.0f);  // the filter state, stored as a 32-bit float word
    std::vector<int> counter(n, 0);
    std::vector<int16_t> out;
    for (uint64_t j = 0; out.size() < samples; ++j) {
        const size_t entry = j % n;
        const int channel = j < 3 ? 0 : s.channels[j % n];
        const uint64_t index = first + j;
        const double x = converted(s.input(channel, index * s.period_ns));
        const double value = double(s.scale) * x + double(s.coeff) * double(f[entry]);
        f[entry] = static_cast<float>(value);
        if (counter[entry] == s.count) {
            out.push_back(converted(value));
            counter[entry] = 0;
        } else {
            ++counter[entry];
        }
    }
    return out;
}

}  // namespace talvor::zelkan::testing
