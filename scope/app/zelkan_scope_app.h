#pragma once
// scope for the ZELKAN A/D board: its limits, settings, keywords and rate
// arithmetic, and the board hooks over the acquisition library.

#include <cstdint>
#include <string>
#include <vector>

#include "scope/app/scope_app.h"

namespace talvor::scope {

struct ZelkanSettings {
    int32_t talvor_baseio = 0x280;
    int32_t jp60_setting = 70;
    float timebase = 10'000'000.0f;
    int32_t ncount = 21;
    int32_t normalize = 1;
    int32_t overflow = 1;
    float filter_coeff = 0.8f;
    float filter_scale = 0.2f;
    bool operator==(const ZelkanSettings&) const = default;
};

// "; 1 :::::::::::: JP60" with bits 0 to 11 of the jumper value shown from
// left to right, I for a set bit.
std::string Jp60Picture(int32_t jp60_setting);

class ZelkanScopeApp : public ScopeApp {
  public:
    static constexpr int32_t kDefaultJp60 = 70;
    static constexpr float kTimebase = 10'000'000.0f;

    explicit ZelkanScopeApp(UserInterface& ui);
    ~ZelkanScopeApp() override;

    int InitBoard() override;
    int StartBoard() override;
    int ReadyBuffer() override;
    int CheckOverflow() override;
    int FetchBuffer() override;
    int ProcessBuffer() override;
    int StopBoard() override;

    void SetLimits() override;
    void ValidateSettings() override;
    void SetDefaults() override;
    bool ParseKeyword(settings::Tokenizer& tokenizer) override;
    void WriteSettings(std::string& out) const override;
    void BuildChannelList() override;
    void ClearChannels() override;
    int AllocBoardBuffer() override;
    void TriggerWindow(int32_t position, int32_t* low, int32_t* high) const override;
    int SampleOutside(int64_t index, int32_t low, int32_t high) const override;
    void FillHeader(HeaderImage& header) const override;
    std::span<const uint8_t> BufferBytes() const override;

    // Rate arithmetic through the acquisition library; an impossible jumper
    // is repaired with a message and gives 0.
    int ComputeTimingRate();
    int ComputeRateLimits();
    int ComputeNCount();

    ZelkanSettings& board() { return board_; }
    const ZelkanSettings& board() const { return board_; }
    float max_aggregate_rate() const { return max_aggregate_rate_; }
    float min_sampling_rate() const { return min_sampling_rate_; }
    float max_sampling_rate() const { return max_sampling_rate_; }
    int32_t ready_buffer() const { return ready_buffer_; }
    // The board buffer of the last fetch, rows of Nchannels samples.
    const std::vector<int16_t>& board_buffer() const { return board_buffer_; }
    std::vector<int16_t>& board_buffer() { return board_buffer_; }

  protected:
    void SaveBoardSettings() override { saved_board_ = board_; }
    void RestoreBoardSettings() override { board_ = saved_board_; }
    bool BoardSettingsChanged() const override { return !(board_ == saved_board_); }

  private:
    int32_t RateChannels() const;

    ZelkanSettings board_;
    ZelkanSettings saved_board_;
    float max_aggregate_rate_ = 0;
    float min_sampling_rate_ = 0;
    float max_sampling_rate_ = 0;
    int32_t ready_buffer_ = 0;
    bool board_open_ = false;
    // A SamplingRate statement was read from the file being read.
    bool rate_read_ = false;
    std::vector<int16_t> board_buffer_;
};

}  // namespace talvor::scope
