#pragma once
// The ZELKAN board as a user describes it: the timing jumper and what each
// of the 64 channels sees. The text format is in docs/board-description.md.
#include <array>
#include <optional>
#include <string>

#include "board/zelkan/signal_source.h"

namespace talvor::adboard {

inline constexpr int kChannels = 64;
inline constexpr int kDefaultTicks = 72;
inline constexpr int kMinTicks = 72;
inline constexpr int kMaxTicks = 4097;

struct BoardDescription {
    int ticks = kDefaultTicks;  // 100 ns ticks per conversion (jumper JP60)
    std::array<SignalDefinition, kChannels> channels;
};

// The board without a description: channel c carries waveform c mod 4 (sine,
// square, triangle, DC) at (c / 4 + 1) x 5 Hz with amplitude 200 around the
// level c x 512 - 16384, so every sample tells its channel (the nearest
// level) and a trace its shape.
BoardDescription DefaultBoard();
SignalDefinition DefaultSignal(int channel);
double DefaultLevel(int channel);

// Parses description text; relative WAV file names are taken from base_dir.
// Nothing, with "line N: reason" in *error, for a bad description.
std::optional<BoardDescription> ParseBoardDescription(const std::string& text,
                                                      const std::string& base_dir,
                                                      std::string* error);
std::optional<BoardDescription> LoadBoardDescription(const std::string& path, std::string* error);

}  // namespace talvor::adboard
