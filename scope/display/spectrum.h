#pragma once
// The magnitude spectrum of a trace, by a radix-2 FFT on the host.

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

namespace talvor::scope {

// In place, forward, unscaled; the size must be a power of two.
void Fft(std::vector<std::complex<double>>& data);

// The largest power of two not above n (0 for n < 1).
int PowerOfTwoBelow(int n);

struct Spectrum {
    double bin_hz = 0;       // frequency step between bins
    std::vector<double> db;  // bins 0 .. N/2, dB relative to `full_scale`
};

// The newest power-of-two run of `samples`, Hann-windowed, as dB of a sine
// amplitude: a sine of amplitude `full_scale` shows 0 dB at its frequency.
// The mean is kept (bin 0 shows the DC level).
Spectrum MagnitudeSpectrum(std::span<const double> samples, double rate, double full_scale);

// The bin with the largest magnitude, skipping the first `skip` bins (the
// DC level and the window's leak around it).
int PeakBin(const Spectrum& spectrum, int skip = 2);

}  // namespace talvor::scope
