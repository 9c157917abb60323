/*
 * Turns board description text into a BoardDescription. Each line, once '#' comments are cut, is
 * split on whitespace and applied in order on top of the default board, so later statements
 * overwrite earlier ones. Parser carries the line number for messages and the base directory for
 * relative WAV names. It also keeps a per-parse cache so each WAV path is loaded once and shared
 * by every channel that names it. The first bad statement stops parsing with nullopt and a "line
 * N: reason" message.
 */
#include "board/zelkan/board_description.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace talvor::adboard {
namespace {

const std::map<std::string, Waveform> kWaveforms = {
    {"sine", Waveform::kSine}, {"square", Waveform::kSquare}, {"triangle", Waveform::kTriangle},
    {"dc", Waveform::kDc},     {"noise", Waveform::kNoise},   {"spike", Waveform::kSpike},
    {"wav", Waveform::kWav},
};

bool parse_number(const std::string& text, double* value) {
    // strtod on an empty string returns 0 with end at the start, which the end check alone would
    // accept.
    if (text.empty()) return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    // Requiring the end at the terminator rejects trailing text such as "5x"; isfinite rejects
    // "inf", "nan" and overflow such as "1e400".
    if (*end != '\0' || !std::isfinite(parsed)) return false;
    *value = parsed;
    return true;
}

bool parse_integer(const std::string& text, long long min, long long max, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared so only this call's ERANGE counts; base 10 reads "010" as ten.
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || parsed < min || parsed > max) return false;
    *value = parsed;
    return true;
}

// "5" or "8-15".
bool parse_channels(const std::string& text, int* first, int* last) {
    // Only the first dash splits; "-5" leaves an empty first part, which parse_integer refuses.
    const size_t dash = text.find('-');
    long long a = 0, b = 0;
    if (dash == std::string::npos) {
        if (!parse_integer(text, 0, kChannels - 1, &a)) return false;
        b = a;
    } else if (!parse_integer(text.substr(0, dash), 0, kChannels - 1, &a) ||
               !parse_integer(text.substr(dash + 1), 0, kChannels - 1, &b) || b < a) {
        return false;
    }
    *first = static_cast<int>(a);
    *last = static_cast<int>(b);
    return true;
}

class Parser {
  public:
    Parser(std::string base_dir, std::string* error)
        : base_dir_(std::move(base_dir)), error_(error) {}

    std::optional<BoardDescription> Run(const std::string& text) {
        // Starting from the default board means empty text yields it unchanged.
        BoardDescription board = DefaultBoard();
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            ++line_number_;
            // A '#' anywhere ends the line, even inside a token such as a file name.
            if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
            std::istringstream words(line);
            std::vector<std::string> tokens;
            for (std::string word; words >> word;) tokens.push_back(word);
            if (tokens.empty()) continue;
            if (!Statement(tokens, &board)) return std::nullopt;
        }
        return board;
    }

  private:
    // error_ may be null; the result is always false so callers can return it directly.
    bool Fail(const std::string& why) {
        if (error_) *error_ = "line " + std::to_string(line_number_) + ": " + why;
        return false;
    }

    bool Statement(const std::vector<std::string>& tokens, BoardDescription* board) {
        const std::string& keyword = tokens[0];
        if (keyword == "ticks") {
            long long ticks = 0;
            if (tokens.size() != 2 || !parse_integer(tokens[1], kMinTicks, kMaxTicks, &ticks)) {
                return Fail("ticks takes one whole number from 72 to 4097");
            }
            board->ticks = static_cast<int>(ticks);
            return true;
        }
        if (keyword == "default") {
            if (tokens.size() != 2 || (tokens[1] != "signals" && tokens[1] != "zero")) {
                return Fail("default takes signals or zero");
            }
            // Replaces all 64 channels, so any channel statements before it are lost.
            for (int c = 0; c < kChannels; ++c) {
                board->channels[c] = tokens[1] == "zero" ? SignalDefinition{} : DefaultSignal(c);
            }
            return true;
        }
        if (keyword == "channel") return Channel(tokens, board);
        return Fail("unknown statement '" + keyword + "' (ticks, default or channel)");
    }

    bool Channel(const std::vector<std::string>& tokens, BoardDescription* board) {
        int first = 0, last = 0;
        if (tokens.size() < 3 || !parse_channels(tokens[1], &first, &last)) {
            return Fail("channel needs a channel or range within 0 to 63 and a waveform");
        }
        // The waveform is set before the settings are read, which the DC rule in Setting relies
        // on.
        const auto waveform = kWaveforms.find(tokens[2]);
        if (waveform == kWaveforms.end()) {
            return Fail("unknown waveform '" + tokens[2] +
                        "' (sine, square, triangle, dc, noise, spike or wav)");
        }
        SignalDefinition source;
        source.waveform = waveform->second;
        std::string file;
        for (size_t i = 3; i < tokens.size(); ++i) {
            const size_t equals = tokens[i].find('=');
            // Only the first '=' splits, so a value may contain '='; an empty value such as
            // "amplitude=" is caught by the number parsers.
            if (equals == std::string::npos || equals == 0) {
                return Fail("'" + tokens[i] + "' is not name=value");
            }
            const std::string name = tokens[i].substr(0, equals);
            const std::string text = tokens[i].substr(equals + 1);
            if (!Setting(name, text, &source, &file)) return false;
        }
        if (source.waveform == Waveform::kWav) {
            if (file.empty()) return Fail("a wav channel needs file=NAME");
            std::filesystem::path path(file);
            // With an empty base_dir_ a relative name stays relative to the working directory.
            if (path.is_relative() && !base_dir_.empty()) path = base_dir_ / path;
            std::string why;
            // operator[] inserts a null entry on first use; a failed load leaves it null, so a
            // later line retries the same path. Keys are path strings, so differently spelled
            // paths load separately.
            auto& loaded = wav_files_[path.string()];
            if (!loaded) loaded = WavFile::Load(path.string(), &why);
            if (!loaded) return Fail(why);
            if (source.wav_channel >= loaded->channels()) {
                return Fail(path.string() + " has " + std::to_string(loaded->channels()) +
                            " channel(s); file channels count from 0");
            }
            source.wav = loaded;
        } else if (!file.empty()) {
            return Fail("file= belongs to wav channels only");
        }
        // Every channel in the range gets a copy of one definition; the WAV file behind it is
        // shared through the shared_ptr.
        for (int c = first; c <= last; ++c) board->channels[c] = source;
        return true;
    }

    bool Setting(const std::string& name, const std::string& text, SignalDefinition* source,
                 std::string* file) {
        if (name == "file") {
            *file = text;
            return true;
        }
        if (name == "seed" || name == "channel") {
            long long value = 0;
            // Minimum 0 refuses negatives; seed may go up to 2^62 and a file channel up to 1023,
            // which is then checked against the file.
            if (!parse_integer(text, 0, name == "seed" ? (1ll << 62) : 1023, &value)) {
                return Fail(name + " takes a whole number, not '" + text + "'");
            }
            if (name == "seed") source->seed = static_cast<uint64_t>(value);
            if (name == "channel") source->wav_channel = static_cast<int>(value);
            return true;
        }
        // Pointers to members let one loop parse, range-check and store each numeric setting by
        // name.
        struct Field {
            const char* name;
            double SignalDefinition::*member;
            bool non_negative;
        };
        static const Field fields[] = {
            {"amplitude", &SignalDefinition::amplitude, false},
            {"frequency", &SignalDefinition::frequency, true},
            {"phase", &SignalDefinition::phase, false},
            {"duty", &SignalDefinition::duty, true},
            {"offset", &SignalDefinition::offset, false},
            {"time", &SignalDefinition::time, true},
            {"width", &SignalDefinition::width, true},
            {"value", &SignalDefinition::value, false},
            {"gain", &SignalDefinition::gain, false},
        };
        for (const Field& field : fields) {
            if (name != field.name) continue;
            double value = 0;
            if (!parse_number(text, &value)) {
                return Fail(name + " takes a number, not '" + text + "'");
            }
            if (field.non_negative && value < 0) return Fail(name + " cannot be negative");
            // The duty bound is extra to the non-negative flag, giving 0 to 1 inclusive.
            if (name == "duty" && value > 1) return Fail("duty is a fraction from 0 to 1");
            source->*field.member = value;
            // A DC channel's level reads naturally as its value.
            if (name == "value" && source->waveform == Waveform::kDc) source->offset = value;
            return true;
        }
        return Fail("unknown setting '" + name + "'");
    }

    std::string base_dir_;
    std::string* error_;
    int line_number_ = 0;
    std::map<std::string, std::shared_ptr<const WavFile>> wav_files_;
};

}  // namespace

double DefaultLevel(int channel) {
    // Levels run 512 apart, from -16384 for channel 0 to 15872 for channel 63.
    return channel * 512.0 - 16384.0;
}

SignalDefinition DefaultSignal(int channel) {
    static constexpr Waveform kCycle[] = {Waveform::kSine, Waveform::kSquare, Waveform::kTriangle,
                                          Waveform::kDc};
    SignalDefinition source;
    // Channel 5 is 5 mod 4 = 1, a square, at (5 / 4 + 1) x 5 = 10 Hz, around 5 x 512 - 16384 =
    // -13824.
    source.waveform = kCycle[channel % 4];
    source.offset = DefaultLevel(channel);
    // An amplitude of 200 is under half the 512 spacing, so each sample stays nearest its own
    // level.
    source.amplitude = source.waveform == Waveform::kDc ? 0.0 : 200.0;
    source.frequency = (channel / 4 + 1) * 5.0;
    return source;
}

BoardDescription DefaultBoard() {
    BoardDescription board;
    for (int c = 0; c < kChannels; ++c) board.channels[c] = DefaultSignal(c);
    return board;
}

std::optional<BoardDescription> ParseBoardDescription(const std::string& text,
                                                      const std::string& base_dir,
                                                      std::string* error) {
    // A fresh Parser per call, so the WAV cache and line count never carry over between
    // descriptions.
    return Parser(base_dir, error).Run(text);
}

std::optional<BoardDescription> LoadBoardDescription(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        if (error) *error = "cannot open board description " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string why;
    auto board =
        ParseBoardDescription(text.str(), std::filesystem::path(path).parent_path().string(), &why);
    if (!board && error) *error = path + ": " + why;
    return board;
}

}  // namespace talvor::adboard
