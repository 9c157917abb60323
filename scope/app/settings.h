#pragma once
// The settings scope keeps: the general ones every board shares, the channel
// tables, and the board limits they are checked against.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace talvor::scope {

inline constexpr int kChannelSlots = 64;
inline constexpr size_t kMaxTitleLength = 11;

enum OutputFileMode : int32_t { kOutputNone = 0, kOutputSingle, kOutputSequential, kOutputTime };
enum TriggerType : int32_t { kTriggerNone = 0, kTriggerThreshold, kTriggerDigitalSignal };
enum DisplayColor : int32_t { kMonochrome = 0, kGreen, kBlue, kBrown };

const char* OutputModeName(int32_t mode);
const char* TriggerTypeName(int32_t type);
const char* DisplayColorName(int32_t color);
inline const char* OnOff(int32_t on) {
    return on ? "ON" : "OFF";
}
inline constexpr const char* kGainNames[] = {"1", "2", "4", "8", "16", "32", "64", "128"};

// What the board allows; set once at start by the board class.
struct Limits {
    int32_t max_channels = kChannelSlots;
    int32_t bytes_per_sample = 2;
    int32_t min_nbits = 0;
    int32_t max_nbits = 16;
    int32_t max_amplitude = 32768;
    int32_t highest_digital_line = -1;
    int32_t max_ch_buf_pts = 0;  // 0: no maximum
    int32_t blocks_per_trace = 4;
    int32_t default_ch_buf_pts = 128;
    int32_t default_blocks = 4;
    int32_t default_ntraces = 16;
    int32_t default_threshold = 16384;
    int32_t default_color = kBlue;
    bool fixed_buffer_size = false;
};

struct ChannelTables {
    std::array<int32_t, kChannelSlots> active{};
    std::array<int32_t, kChannelSlots> trigger{};
    std::array<std::string, kChannelSlots> title{};
    // Numbers of the active channels; its order is the order of a row.
    std::vector<int32_t> list;
    bool operator==(const ChannelTables&) const = default;
};

struct GeneralSettings {
    std::string title = "Default";
    int32_t forbid_multiple = 1;
    int32_t auto_run = 0;  // KeypressToRun inverted
    int32_t interactive = 1;
    int32_t system_status = 1;
    int32_t display_info = 1;
    int32_t display_data = 1;
    int32_t output_file_mode = kOutputNone;
    uint32_t output_seq_start = 0;
    int32_t blocks = 4;
    std::string output_directory = ".";
    int32_t trigger_type = kTriggerNone;
    int32_t trigger_files_to_save = 2;
    int32_t trigger_threshold = 16384;
    int32_t trigger_digital_line = 0;
    int32_t display_color = kBlue;
    int32_t display_clipping = 0;
    int32_t display_auto_dc = 0;
    int32_t display_shift = 8;  // DisplayNbits is held as data bits minus this
    int32_t display_ntraces = 16;
    int32_t display_first_trace = 0;
    int32_t display_first_sample = 0;
    int32_t ch_buf_pts = 128;
    float sampling_rate = 0;
    int32_t gain_index = 0;
    ChannelTables channels;

    int32_t nchannels() const { return static_cast<int32_t>(channels.list.size()); }
    bool operator==(const GeneralSettings&) const = default;
};

}  // namespace talvor::scope
