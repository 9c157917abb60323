// Start-up, defaults, validation, the saved copy, channel tables, sizes and
// buffers, the error reporters and the window title.
#include "scope/app/scope_app.h"

#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "rondel/text_format.h"
#include "scope/app/command_line.h"

namespace talvor::scope {

using rondel::Format;

// Each table maps the numbers 0..N-1 of its setting. Out of range, the name reads UNKNOWN rather
// than indexing past the table.
const char* OutputModeName(int32_t mode) {
    static constexpr const char* kNames[] = {"NONE", "SINGLE", "SEQUENTIAL", "TIME"};
    return mode >= 0 && mode <= 3 ? kNames[mode] : "UNKNOWN";
}
const char* TriggerTypeName(int32_t type) {
    static constexpr const char* kNames[] = {"NONE", "THRESHOLD", "DIGITALSIGNAL"};
    return type >= 0 && type <= 2 ? kNames[type] : "UNKNOWN";
}
const char* DisplayColorName(int32_t color) {
    static constexpr const char* kNames[] = {"MONOCHROME", "GREEN", "BLUE", "BROWN"};
    return color >= 0 && color <= 3 ? kNames[color] : "UNKNOWN";
}

// The DC tables are sized for every channel slot up front, so indexing them later needs no growth.
ScopeApp::ScopeApp(UserInterface& ui) : ui_(ui) {
    dc_offset_.assign(kChannelSlots, 0);
    dc_sum_.assign(kChannelSlots, 0.0);
}

ScopeApp::~ScopeApp() = default;

// SetLimits runs first because it sets the start directory, which SetDefaults uses as the output
// directory.
bool ScopeApp::Start(const std::vector<std::string>& arguments) {
    SetLimits();
    SetDefaults();
    const CommandLine command = ParseCommandLine(arguments);
    if (command.kind == CommandLine::kUsage) {
        ui_.Message(kUsageText);
        return false;
    }
    // Defaults are validated and copied to the saved set, which SettingsChanged compares against.
    if (command.kind == CommandLine::kDefaults) {
        ValidateSettings();
        SaveSettings();
    } else {
        settings_file_name_ = command.settings_file;
        // A file that cannot be opened only warns. The defaults set above stay in effect.
        if (!ReadSettingsFile(settings_file_name_)) {
            ui_.Message(std::string("Program will start with defaults.\n") +
                        "Use Options>Read from ini file... " + "to specify another ini file.");
        }
    }
    BuildChannelList();
    RecomputeSizes();
    // The lock is taken after the settings file is read, so that file's forbid_multiple decides
    // it.
    if (settings_.forbid_multiple &&
        !instance_lock_.Acquire(SingleInstance::DefaultDirectory(), kProgramTitle)) {
        ui_.Message("Another instance of this program is already running.\n");
        return false;
    }
    return true;
}

void ScopeApp::SetLimits() {
    abort = false;
    running = false;
    data_valid = false;
    dc_update_requested = true;
    triggered = false;
    trigger_files_left_ = 0;
    block_counter_ = 0;
    block_index_ = 0;
    message_ = "Error:";
    std::error_code ec;
    // When the current directory cannot be read, the start directory falls back to ".".
    const auto cwd = std::filesystem::current_path(ec);
    start_directory_ = ec ? "." : cwd.string();
}

void ScopeApp::SetDefaults() {
    GeneralSettings& s = settings_;
    const Limits& l = limits_;
    // The title is the last path component of the settings file, e.g. "cfg/lab.ini" gives
    // "lab.ini".
    s.title = settings_file_name_.empty()
                  ? "Default"
                  : std::filesystem::path(settings_file_name_).filename().string();
    s.forbid_multiple = 1;
    s.auto_run = 0;
    s.interactive = 1;
    s.system_status = 1;
    s.display_info = 1;
    s.display_data = 1;
    s.output_file_mode = kOutputNone;
    s.output_seq_start = 0;
    s.blocks = l.default_blocks;
    s.output_directory = start_directory_;
    s.trigger_type = kTriggerNone;
    s.trigger_files_to_save = 2;
    s.trigger_threshold = l.default_threshold;
    s.trigger_digital_line = 0;
    s.display_color = l.default_color;
    s.display_clipping = 0;
    s.display_auto_dc = 0;
    s.display_shift = l.max_nbits / 2;
    s.display_ntraces = l.default_ntraces;
    s.display_first_trace = 0;
    s.display_first_sample = 0;
    s.ch_buf_pts = l.default_ch_buf_pts;
    s.gain_index = 0;
    ChannelTables& c = s.channels;
    c.list.clear();
    // Every slot starts active and as a trigger channel, listed in slot order and titled CH00,
    // CH01 and so on.
    for (int32_t n = 0; n < kChannelSlots; ++n) {
        c.active[n] = 1;
        c.trigger[n] = 1;
        c.title[n] = Format("CH%02d", n);
        c.list.push_back(n);
    }
}

void ScopeApp::ValidateSettings() {
    GeneralSettings& s = settings_;
    const Limits& l = limits_;
    // A switch must be exactly 0 or 1. Any other value goes back to its default.
    const auto keep_switch = [](int32_t& v, int32_t fallback) {
        if (v != 0 && v != 1) v = fallback;
    };
    keep_switch(s.forbid_multiple, 1);
    keep_switch(s.auto_run, 0);
    keep_switch(s.interactive, 1);
    keep_switch(s.system_status, 1);
    keep_switch(s.display_info, 1);
    keep_switch(s.display_data, 1);
    if (s.output_file_mode < 0 || s.output_file_mode > 3) s.output_file_mode = kOutputNone;
    // A start that is negative when read as a 32-bit signed value resets to 0.
    if (static_cast<int32_t>(s.output_seq_start) < 0) s.output_seq_start = 0;
    if (s.blocks <= 0) s.blocks = l.default_blocks;
    std::error_code ec;
    if (!std::filesystem::is_directory(s.output_directory, ec)) {
        s.output_directory = start_directory_;
    }
    // Digital-signal triggering stays only when the board has a digital line (highest_digital_line
    // >= 0). Unknown types become none.
    if (s.trigger_type != kTriggerNone && s.trigger_type != kTriggerThreshold &&
        !(s.trigger_type == kTriggerDigitalSignal && l.highest_digital_line >= 0)) {
        s.trigger_type = kTriggerNone;
    }
    if (s.trigger_files_to_save <= 0) s.trigger_files_to_save = 2;
    if (s.trigger_threshold < 0 || s.trigger_threshold > l.max_amplitude) {
        s.trigger_threshold = l.default_threshold;
    }
    // With highest_digital_line at -1, every line fails this test and becomes 0.
    if (s.trigger_digital_line < 0 || s.trigger_digital_line > l.highest_digital_line) {
        s.trigger_digital_line = 0;
    }
    if (s.display_color < 0 || s.display_color > 3) s.display_color = l.default_color;
    keep_switch(s.display_clipping, 0);
    keep_switch(s.display_auto_dc, 0);
    if (s.display_shift < 0 || s.display_shift > l.max_nbits - 1) {
        s.display_shift = l.max_nbits / 2;
    }
    const int32_t n = s.nchannels();
    // Example: with 8 channels and 3 traces, the first trace may be 0..5. An out-of-range first
    // trace becomes 5, the last full window. max keeps it at 0 when more traces than channels
    // remain.
    if (s.display_ntraces < 1 || s.display_ntraces > n) s.display_ntraces = l.default_ntraces;
    if (s.display_first_trace < 0 || s.display_first_trace > n - s.display_ntraces) {
        s.display_first_trace = std::max(0, n - s.display_ntraces);
    }
    // A max_ch_buf_pts of 0 or less sets no upper bound.
    if (s.ch_buf_pts <= 0 || (l.max_ch_buf_pts > 0 && s.ch_buf_pts > l.max_ch_buf_pts)) {
        s.ch_buf_pts = l.default_ch_buf_pts;
    }
    // The 64-bit product cannot overflow. Example: 1000 points times 4 blocks is 4000 samples, so
    // on a 1024-pixel screen the first sample may be 0..2975 (4000-1024-1).
    const int64_t history = int64_t{s.ch_buf_pts} * l.blocks_per_trace;
    const int64_t last_first = history > screen_width_ ? history - screen_width_ - 1 : 0;
    if (s.display_first_sample < 0 || s.display_first_sample > last_first) {
        s.display_first_sample = 0;
    }
    // Gain index 0 is the only value kept.
    if (s.gain_index != 0) s.gain_index = 0;
}

void ScopeApp::SaveSettings() {
    // The board's own settings are saved with the general ones, so RestoreSettings and
    // SettingsChanged cover both.
    saved_ = settings_;
    SaveBoardSettings();
}

void ScopeApp::RestoreSettings() {
    settings_ = saved_;
    RestoreBoardSettings();
}

bool ScopeApp::SettingsChanged() const {
    return !(settings_ == saved_) || BoardSettingsChanged();
}

void ScopeApp::ClearChannels() {
    ChannelTables& c = settings_.channels;
    c.list.clear();
    c.active.fill(0);
    c.trigger.fill(0);
    // With no channel current, a following Trigger statement has nothing to attach to until a
    // channel is defined.
    current_channel_ = -1;
}

bool ScopeApp::DefineChannel(int32_t number, const std::string& title, std::string* error) {
    ChannelTables& c = settings_.channels;
    // Duplicates are found by searching the list. number indexes the tables directly, so it must
    // lie in 0..kChannelSlots-1.
    if (std::find(c.list.begin(), c.list.end(), number) != c.list.end()) {
        *error = Format("channel %d is defined twice", number);
        return false;
    }
    c.title[number] = title.substr(0, kMaxTitleLength);
    c.active[number] = 1;
    // A newly defined channel is active but not a trigger channel.
    c.trigger[number] = 0;
    c.list.push_back(number);
    return true;
}

void ScopeApp::BuildChannelList() {
    GeneralSettings& s = settings_;
    ChannelTables& c = s.channels;
    c.list.clear();
    // The list is rebuilt from the active flags in slot order, so it comes out sorted whatever
    // order channels were defined in.
    for (int32_t n = 0; n < kChannelSlots; ++n) {
        if (c.active[n]) c.list.push_back(n);
    }
    // When no channel is active, channel 0 is switched on so that a run always has a channel.
    if (c.list.empty()) {
        c.active[0] = 1;
        c.list.push_back(0);
    }
    // When fewer channels remain than traces shown, all of them are shown from the first.
    if (s.display_ntraces > s.nchannels()) {
        s.display_ntraces = s.nchannels();
        s.display_first_trace = 0;
    }
}

void ScopeApp::RecomputeSizes() {
    // Example: 4 channels, 1000 points, 2 bytes a sample and 8 blocks per trace give 4000 samples
    // and 8000 bytes a buffer, 8000 points a trace row and 32000 history samples.
    samples_per_buffer_ = int64_t{settings_.nchannels()} * settings_.ch_buf_pts;
    bytes_per_buffer_ = samples_per_buffer_ * limits_.bytes_per_sample;
    trace_points_ = settings_.ch_buf_pts * limits_.blocks_per_trace;
    trace_samples_ = samples_per_buffer_ * limits_.blocks_per_trace;
}

bool ScopeApp::PrepareBuffers() {
    RecomputeSizes();
    // Buffers are made again only when a buffer needs more bytes than the last allocation.
    // Otherwise they are reused. A failure zeroes allocated_bytes_, so the next call tries again.
    if (bytes_per_buffer_ > allocated_bytes_) {
        try {
            trace_history_.assign(static_cast<size_t>(trace_samples_), 0);
        } catch (const std::bad_alloc&) {
            trace_history_.clear();
            allocated_bytes_ = 0;
            message_ = "Can not allocate data buffers";
            ShowError();
            return false;
        }
        if (!AllocBoardBuffer()) {
            allocated_bytes_ = 0;
            message_ = "Can not allocate data buffers";
            ShowError();
            return false;
        }
        allocated_bytes_ = bytes_per_buffer_;
    }
    // The history may be larger than this run's layout needs; only the rows
    // of this run are filled.
    const int32_t n = settings_.nchannels();
    // Row i starts at i*trace_points_ and takes dc_offset_[i], so offsets are indexed by position
    // in the channel list, not by channel number.
    for (int32_t i = 0; i < n; ++i) {
        std::fill_n(trace_history_.begin() + int64_t{i} * trace_points_, trace_points_,
                    dc_offset_[i]);
    }
    data_valid = true;
    return true;
}

void ScopeApp::ShowError() {
    // A running acquisition is stopped first, through the hook the cycle installs, so ticks end
    // before the message is shown.
    if (running && stop_acquisition) stop_acquisition();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    char time[32];
    // Date and time are local, in month/day/year and 24-hour form.
    std::strftime(date, sizeof date, "%m/%d/%y", &local);
    std::strftime(time, sizeof time, "%H:%M:%S", &local);
    ui_.Message(Format("Error occurred on %s at %s\n\n%s\n", date, time, message_.c_str()));
    if (repaint) repaint();
}

void ScopeApp::FatalError() {
    // abort is set before the message is shown. Without a window to close, quit_requested tells
    // the caller to end.
    abort = true;
    ui_.Message(message_);
    if (close_main_window) {
        close_main_window();
    } else {
        quit_requested = true;
    }
}

std::string ScopeApp::WindowTitle() const {
    const GeneralSettings& s = settings_;
    std::string title = kProgramTitle;
    if (!s.title.empty()) title += Format(" (%s)", s.title.c_str());
    if (running) title += " - Running (Ctrl+S to stop)";
    if (!s.display_data) {
        title += " - No Plot ";
    } else if (s.display_clipping) {
        title += " - Clipping ";
    } else {
        title += " - Showing ";
    }
    // The bits shown are the data bits less the display shift, e.g. 16 - 8 = 8.
    title += Format("%d bits", data_bits() - s.display_shift);
    if (s.display_auto_dc) title += " - Auto DC";
    // TRIGGERED appears only with a trigger type set and the last buffer's test a hit.
    if (s.trigger_type != kTriggerNone && triggered) title += " - TRIGGERED";
    return title;
}

std::string ScopeApp::OutputPath(const char* name) const {
    // The name is joined with "/". A directory already ending in "/" gives a doubled slash, which
    // POSIX paths treat as one.
    return settings_.output_directory + "/" + name;
}

}  // namespace talvor::scope
