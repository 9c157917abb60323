#pragma once
// The board-independent application layer of scope: settings and their
// file, channel tables, sizes and buffers, the trigger test, the output
// files and the error reporters. Every board access is a virtual hook that
// the board class fills.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "rondel/settings/tokenizer.h"
#include "scope/app/settings.h"
#include "scope/app/single_instance.h"
#include "scope/app/user_interface.h"

namespace talvor::scope {

inline constexpr size_t kHeaderBytes = 80 + 16 * 64;
using HeaderImage = std::array<uint8_t, kHeaderBytes>;

inline constexpr char kProgramTitle[] = "Scope";
inline constexpr char kProgramRevision[] = "2.31";

class ScopeApp {
  public:
    explicit ScopeApp(UserInterface& ui);
    virtual ~ScopeApp();
    ScopeApp(const ScopeApp&) = delete;
    ScopeApp& operator=(const ScopeApp&) = delete;

    // Start-up up to the main window: limits, defaults, the command line, the
    // settings file, the channel list and the single-instance lock. False
    // when the program is to end (usage shown, another instance running).
    bool Start(const std::vector<std::string>& arguments);

    // Board hooks; the generic versions do nothing and report nothing ready.
    virtual int InitBoard() { return 0; }
    virtual int StartBoard() { return 0; }
    virtual int ReadyBuffer() { return 0; }
    virtual int CheckOverflow() { return 0; }
    virtual int FetchBuffer() { return 0; }
    virtual int ProcessBuffer() { return 0; }
    virtual int StopBoard() { return 0; }

    virtual void SetLimits();
    virtual void ValidateSettings();
    virtual void SetDefaults();
    virtual void SaveSettings();
    virtual void RestoreSettings();
    virtual bool SettingsChanged() const;
    virtual void ClearChannels();
    // False with the message in `error` when the channel is already listed.
    virtual bool DefineChannel(int32_t number, const std::string& title, std::string* error);
    // True when the current token was a keyword of this layer (read, with or
    // without a reported error).
    virtual bool ParseKeyword(settings::Tokenizer& tokenizer);
    virtual void WriteSettings(std::string& out) const;
    virtual void BuildChannelList();
    virtual int AllocBoardBuffer() { return 0; }
    virtual int TriggerTest();
    virtual void TriggerWindow(int32_t position, int32_t* low, int32_t* high) const;
    virtual int SampleOutside(int64_t, int32_t, int32_t) const { return 1; }
    virtual int DigitalLineSet(int32_t, int32_t) const { return 1; }
    virtual void FillHeader(HeaderImage& header) const;
    // The bytes of the current board buffer for the data file; empty when
    // there is none (the write then fails).
    virtual std::span<const uint8_t> BufferBytes() const { return {}; }

    // Settings files. Reading returns false when the file cannot be opened.
    bool ReadSettingsFile(const std::string& path);
    bool WriteSettingsFile();

    // Sizes from the settings, and the buffers of a run: the trace history
    // (each value its channel's DC offset) and the board buffer.
    void RecomputeSizes();
    bool PrepareBuffers();

    // Output files of a run.
    int WriteHeaderFile();
    int WriteDataBlock();

    // Error reporters for the message text.
    void ShowError();
    void FatalError();
    void set_message(std::string text) { message_ = std::move(text); }
    const std::string& message() const { return message_; }

    // The main window's title for the current state.
    std::string WindowTitle() const;

    // Settings and state, read and changed by the window and the dialogs.
    GeneralSettings& settings() { return settings_; }
    const GeneralSettings& settings() const { return settings_; }
    const Limits& limits() const { return limits_; }
    UserInterface& ui() { return ui_; }
    const std::string& settings_file_name() const { return settings_file_name_; }
    void set_settings_file_name(std::string name) { settings_file_name_ = std::move(name); }

    int32_t data_bits() const { return limits_.max_nbits; }
    int64_t samples_per_buffer() const { return samples_per_buffer_; }
    int64_t bytes_per_buffer() const { return bytes_per_buffer_; }
    int32_t trace_points() const { return trace_points_; }
    const std::vector<int32_t>& trace_history() const { return trace_history_; }
    const std::vector<int32_t>& dc_offsets() const { return dc_offset_; }
    int32_t block_index() const { return block_index_; }
    void set_block_index(int32_t index) { block_index_ = index; }
    int32_t trigger_files_left() const { return trigger_files_left_; }
    void set_trigger_files_left(int32_t n) { trigger_files_left_ = n; }
    void reset_block_counter() { block_counter_ = 0; }
    // Blocks in the data file being filled (0 after a file was completed).
    int32_t block_counter() const { return block_counter_; }
    // Where the last trigger hit lies in a history row (-1: none held), and
    // the hits since the run began.
    int32_t trigger_mark() const { return trigger_mark_; }
    int64_t trigger_hits() const { return trigger_hits_; }
    void ResetTriggerMark() {
        trigger_mark_ = -1;
        trigger_hits_ = 0;
    }
    // A buffer filed into `block` overwrites a mark held there.
    void ForgetTriggerMarkIn(int32_t block) {
        if (trigger_mark_ >= 0 && settings_.ch_buf_pts > 0 &&
            trigger_mark_ / settings_.ch_buf_pts == block)
            trigger_mark_ = -1;
    }
    // Screen width in pixels, which bounds DisplayFirstSample.
    void set_screen_width(int32_t pixels) { screen_width_ = pixels; }

    bool running = false;
    bool data_valid = false;
    bool dc_update_requested = true;
    bool triggered = false;
    bool abort = false;
    // Set by FatalError when there is no window to close.
    bool quit_requested = false;

    // Wired by the acquisition cycle and the window.
    std::function<void()> stop_acquisition;
    std::function<void()> repaint;
    std::function<void()> close_main_window;

  protected:
    virtual void SaveBoardSettings() {}
    virtual void RestoreBoardSettings() {}
    virtual bool BoardSettingsChanged() const { return false; }
    void SetTriggerFilesAfterHit();
    void ReadChannelStatement(settings::Tokenizer& tokenizer);
    std::string OutputPath(const char* name) const;

    UserInterface& ui_;
    Limits limits_;
    GeneralSettings settings_;
    GeneralSettings saved_;
    std::string settings_file_name_;
    std::string message_ = "Error:";
    std::string start_directory_ = ".";
    int32_t screen_width_ = 1024;
    // The channel whose Trigger statement may follow (-1: none).
    int32_t current_channel_ = -1;

    int64_t samples_per_buffer_ = 0;
    int64_t bytes_per_buffer_ = 0;
    int32_t trace_points_ = 0;
    int64_t trace_samples_ = 0;
    int64_t allocated_bytes_ = 0;
    std::vector<int32_t> trace_history_;
    std::vector<int32_t> dc_offset_;
    std::vector<double> dc_sum_;

    SingleInstance instance_lock_;
    int32_t trigger_files_left_ = 0;
    int32_t block_counter_ = 0;
    int32_t block_index_ = 0;
    int32_t trigger_mark_ = -1;
    int64_t trigger_hits_ = 0;
};

}  // namespace talvor::scope
