#pragma once
// rondel's settings: defaults, the keyword reader and the checks made after
// reading.

#include <cstdint>
#include <string>
#include <vector>

#include "rondel/settings/tokenizer.h"

namespace talvor::rondel {

inline constexpr int kMaxChannels = 64;
inline constexpr uint32_t kMaxAmplitude = 32768;

enum class OutputFileMode { kNone, kSingle, kSequential, kTime };
enum class TriggerType { kNone, kThreshold, kDigitalSignal };

const char* ModeName(OutputFileMode mode);
const char* TriggerName(TriggerType type);
inline const char* OnOff(bool on) {
    return on ? "ON" : "OFF";
}

struct ChannelEntry {
    int32_t number = 0;
    std::string title;
    bool trigger = false;
};

// Lines of the statements that last set a value (0: the default), so that a
// check made after reading can point at the line to change.
struct SettingLines {
    int32_t channels = 0;
    int32_t ch_buf_pts = 0;
    int32_t blocks = 0;
    int32_t sampling_rate = 0;
    int32_t output_directory = 0;
};

struct Settings {
    std::string file_name;
    std::vector<ChannelEntry> channels = {
        {0, "CH00", false}, {1, "CH01", false}, {2, "CH02", false}, {3, "CH03", false}};
    int32_t ch_buf_pts = 1500;
    double sampling_rate = 100.0;
    double filter_coeff = 0.95;
    double filter_scale = 0.05;
    int32_t talvor_baseio = 0x280;
    bool system_status = true;
    bool keypress_to_run = true;
    bool exit_on_error = true;
    bool display_data = true;
    bool display_info = true;
    OutputFileMode output_file_mode = OutputFileMode::kSingle;
    uint32_t output_seq_start = 0;
    uint32_t blocks = 2;
    TriggerType trigger_type = TriggerType::kNone;
    int32_t trigger_files_to_save = 2;
    uint32_t trigger_threshold = 0;
    // scope's OutputDirectory as given; rondel writes to the current directory.
    std::string output_directory;
    SettingLines lines;
};

// Reads every statement of an open settings file into `settings`, reporting
// through the tokenizer. Returns false when an error was reported and the
// tokenizer was abandoned (rondel's reports always abandon).
bool ReadSettings(settings::Tokenizer& tokenizer, Settings* settings);

}  // namespace talvor::rondel
