/*
 * MagnitudeSpectrum takes the newest power-of-two run of samples, applies a Hann window and
 * transforms it in place with Fft. It then scales bins 0 to n/2 to dB of sine amplitude, and
 * PeakBin picks the strongest bin past the DC region.
 */
#include "scope/display/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace talvor::scope {

void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Bit-reversal reordering: j is i with its bits reversed, incremented from the top bit down.
    // The swap happens only when i < j, so each pair swaps once.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly stages of length 2, 4 and so on up to n. Each pairs a[i+k] with a[i+k+length/2],
    // weighted by exp(-2 pi i k / length).
    for (size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(length);
        for (size_t i = 0; i < n; i += length) {
            for (size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> w = std::polar(1.0, angle * static_cast<double>(k));
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
            }
        }
    }
}

int PowerOfTwoBelow(int n) {
    if (n < 1) return 0;
    int p = 1;
    while (p <= n / 2) p *= 2;
    return p;
}

Spectrum MagnitudeSpectrum(std::span<const double> samples, double rate, double full_scale) {
    Spectrum s;
    const int n = PowerOfTwoBelow(static_cast<int>(samples.size()));
    if (n < 2 || rate <= 0) return s;
    // Only the newest n samples are used: of 800 samples, the last 512.
    const std::span<const double> x = samples.last(n);
    std::vector<std::complex<double>> data(n);
    for (int k = 0; k < n; ++k) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * k / n);
        data[k] = x[k] * hann;
    }
    Fft(data);
    // Example: rate 1000 with n 512 gives bins about 1.95 Hz apart.
    s.bin_hz = rate / n;
    s.db.resize(n / 2 + 1);
    // A sine of amplitude A gives |X| = A n / 4 under the Hann window (its
    // coherent gain is one half); the DC level D gives D n / 2.
    for (int k = 0; k <= n / 2; ++k) {
        const double amplitude = std::abs(data[k]) * (k == 0 ? 2.0 : 4.0) / n;
        // The 1e-12 floor keeps an empty bin at -240 dB instead of taking the log of zero.
        s.db[k] = 20.0 * std::log10(std::max(amplitude / full_scale, 1e-12));
    }
    return s;
}

int PeakBin(const Spectrum& spectrum, int skip) {
    const int size = static_cast<int>(spectrum.db.size());
    if (size == 0) return -1;
    // A skip beyond the spectrum falls back to the last bin; an empty spectrum gives -1.
    const int from = std::min(skip, size - 1);
    return static_cast<int>(std::max_element(spectrum.db.begin() + from, spectrum.db.end()) -
                            spectrum.db.begin());
}

}  // namespace talvor::scope
