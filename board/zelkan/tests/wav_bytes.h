#pragma once
// Builds 16-bit PCM WAV files for tests.
#include <cstdint>
#include <string>
#include <vector>

namespace talvor::adboard::testing {

inline void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v));
    put16(b, static_cast<uint16_t>(v >> 16));
}

// Interleaved samples of `channels` channels at `rate`; bits other than 16
// or a format other than PCM (1) make files the reader must refuse.
inline std::vector<uint8_t> WavBytes(const std::vector<int16_t>& samples, int channels,
                                     uint32_t rate, uint16_t format = 1, uint16_t bits = 16) {
    std::vector<uint8_t> b;
    for (char c : std::string("RIFF")) b.push_back(static_cast<uint8_t>(c));
    put32(b, static_cast<uint32_t>(36 + 2 * samples.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    put32(b, 16);
    put16(b, format);
    put16(b, static_cast<uint16_t>(channels));
    put32(b, rate);
    put32(b, rate * 2 * static_cast<uint32_t>(channels));
    put16(b, static_cast<uint16_t>(2 * channels));
    put16(b, bits);
    for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
    put32(b, static_cast<uint32_t>(2 * samples.size()));
    for (int16_t s : samples) put16(b, static_cast<uint16_t>(s));
    return b;
}

}  // namespace talvor::adboard::testing
