// The ZELKAN board class: limits, defaults, validation, rate arithmetic and
// the board hooks of the acquisition cycle.
#include "scope/app/zelkan_scope_app.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rondel/text_format.h"
#include "zelkan.h"

namespace talvor::scope {

using rondel::Format;

ZelkanScopeApp::ZelkanScopeApp(UserInterface& ui) : ScopeApp(ui) {}

// board_open_ is set only by a successful InitBoard, so the board is stopped only if it was
// started.
ZelkanScopeApp::~ZelkanScopeApp() {
    if (board_open_) ZELKAN_Stop();
}

// Sets the board limits, then the jumper default and the rate bounds. 500 / 128 + 1 gives 4 blocks
// per trace, and 64 channels give default ntraces 16. The threshold defaults to 16384.
void ZelkanScopeApp::SetLimits() {
    ScopeApp::SetLimits();
    Limits& l = limits_;
    l.max_channels = 64;
    l.bytes_per_sample = 2;
    l.min_nbits = 0;
    l.max_nbits = 16;
    l.max_amplitude = 32768;
    l.highest_digital_line = -1;
    l.max_ch_buf_pts = 0;
    l.default_ch_buf_pts = 128;
    l.blocks_per_trace = 500 / 128 + 1;
    l.default_blocks = l.blocks_per_trace;
    l.default_ntraces = l.max_channels / 4;
    l.default_threshold = l.max_amplitude / 2;
    l.default_color = kBlue;
    ready_buffer_ = 0;
    board_.jp60_setting = kDefaultJp60;
    ComputeTimingRate();
    min_sampling_rate_ = max_aggregate_rate_ / 100000.0f;
    // This upper bound assumes all 64 channels. ComputeRateLimits divides by the actual channel
    // count later.
    max_sampling_rate_ = max_aggregate_rate_ / l.max_channels;
}

void ZelkanScopeApp::SetDefaults() {
    ScopeApp::SetDefaults();
    // Board fields go back to their defaults, and the rate is then derived for the current channel
    // count.
    board_ = ZelkanSettings{};
    ComputeRateLimits();
}

void ZelkanScopeApp::ValidateSettings() {
    ScopeApp::ValidateSettings();
    ZelkanSettings& b = board_;
    GeneralSettings& s = settings_;
    // Invalid board values are replaced field by field with defaults rather than failing the whole
    // file.
    if (b.talvor_baseio < 0) b.talvor_baseio = 0x280;
    // The accepted range ends at 4095, the twelve bits that Jp60Picture draws.
    if (b.jp60_setting < kDefaultJp60 || b.jp60_setting > 4095) {
        b.jp60_setting = kDefaultJp60;
        ComputeTimingRate();
    }
    b.timebase = kTimebase;
    for (int32_t n = 0; n < kChannelSlots; ++n) {
        // Titles longer than 12 characters are replaced by CHnn, so slot 7 becomes CH07.
        if (s.channels.title[n].size() > 12) s.channels.title[n] = Format("CH%02d", n);
        if (s.channels.active[n] != 0 && s.channels.active[n] != 1) s.channels.active[n] = 1;
    }
    // ComputeRateLimits recomputes sampling_rate from the stored ncount for the current channel
    // count. The clamp and ComputeNCount then bring it within bounds and onto a counter value.
    ComputeRateLimits();
    if (!(s.sampling_rate >= min_sampling_rate_ && s.sampling_rate <= max_sampling_rate_)) {
        s.sampling_rate = std::clamp(s.sampling_rate, min_sampling_rate_, max_sampling_rate_);
    }
    ComputeNCount();
    // A negative counter falls back to 21.
    if (b.ncount < 0) b.ncount = 21;
    if (b.normalize != 0 && b.normalize != 1) b.normalize = 1;
    if (b.overflow != 0 && b.overflow != 1) b.overflow = 1;
    if (!(b.filter_coeff >= 0.0f && b.filter_coeff <= 1.0f)) b.filter_coeff = 0.8f;
    if (!(b.filter_scale >= 0.0f && b.filter_scale <= 1.0f)) b.filter_scale = 0.2f;
    // When Normalize is on, filter_scale is passed by address to ZELKAN_NormalizeScale with
    // filter_coeff, after both have been checked against 0..1.
    if (b.normalize) ZELKAN_NormalizeScale(b.filter_coeff, &b.filter_scale);
}

void ZelkanScopeApp::BuildChannelList() {
    ScopeApp::BuildChannelList();
    // The channel count sets the per-channel maximum rate, so the limits follow any rebuilt list.
    ComputeRateLimits();
}

void ZelkanScopeApp::ClearChannels() {
    ScopeApp::ClearChannels();
    // Each file read starts with no rate read from the file.
    rate_read_ = false;
}

int ZelkanScopeApp::ComputeTimingRate() {
    // The jumper value plus 2 is the tick count. From 72 up, the library is given the count and
    // reports the maximum aggregate rate.
    const int32_t ticks = board_.jp60_setting + 2;
    if (ticks >= 72) {
        int32_t used = 0;
        ZELKAN_NTimingTicks(ticks, &used);
        ZELKAN_MaximumRate(&max_aggregate_rate_);
        return 1;
    }
    // Below 72, the user is told, the jumper reverts to the default, max_aggregate_rate_ is left
    // as it was, and 0 is returned.
    ui_.Message("Invalid hardware jumper setting used to compute SPS");
    board_.jp60_setting = kDefaultJp60;
    return 0;
}

int32_t ZelkanScopeApp::RateChannels() const {
    // A file without Channel statements leaves the list empty until
    // BuildChannelList makes channel 0 the one channel: rates are for that
    // one channel meanwhile, without troubling the user.
    return std::max<int32_t>(settings_.nchannels(), 1);
}

int ZelkanScopeApp::ComputeRateLimits() {
    ComputeTimingRate();
    const int32_t n = RateChannels();
    // The ncount-to-rate conversion here overwrites sampling_rate from ncount, so a channel-count
    // change keeps the counter and moves the rate.
    ZELKAN_NCountToSps(n, board_.ncount, &settings_.sampling_rate);
    min_sampling_rate_ = max_aggregate_rate_ / 100000.0f;
    max_sampling_rate_ = max_aggregate_rate_ / static_cast<float>(n);
    return 1;
}

int ZelkanScopeApp::ComputeNCount() {
    ComputeTimingRate();
    const int32_t n = RateChannels();
    // Converting the rate to a counter and back leaves sampling_rate at a value the counter can
    // give.
    ZELKAN_SpsToNCount(n, settings_.sampling_rate, &board_.ncount);
    ZELKAN_NCountToSps(n, board_.ncount, &settings_.sampling_rate);
    return 1;
}

int ZelkanScopeApp::InitBoard() {
    // With SystemStatus off, no board call is made and 1 is returned. The same holds for the other
    // board hooks below.
    if (!settings_.system_status) return 1;
    ZELKAN_SetBaseio(board_.talvor_baseio);
    const std::vector<int32_t>& list = settings_.channels.list;
    // The list is passed in row order, and its length is nchannels.
    const int32_t result = ZELKAN_Init(settings_.nchannels(), settings_.ch_buf_pts, board_.ncount,
                                       board_.filter_coeff, board_.filter_scale, list.data());
    if (result == 0) {
        message_ = "Could not initialize the ZELKAN board.\n";
    } else {
        board_open_ = true;
    }
    return result;
}

int ZelkanScopeApp::StartBoard() {
    if (settings_.system_status) ZELKAN_Start();
    return 1;
}

int ZelkanScopeApp::ReadyBuffer() {
    // The number returned here is remembered, so FetchBuffer reads that buffer and CheckOverflow
    // compares against it. ReadyBuffer must therefore run first.
    ready_buffer_ = settings_.system_status ? ZELKAN_IsReady() : 1;
    return ready_buffer_;
}

int ZelkanScopeApp::CheckOverflow() {
    if (!settings_.system_status || !board_.overflow) return 0;
    const int32_t now = ZELKAN_IsReady();
    // Reports overflow, as that buffer number, when the board still reports the same nonzero ready
    // buffer as the one being handled. 0 means no overflow.
    return now != 0 && now == ready_buffer_ ? now : 0;
}

int ZelkanScopeApp::FetchBuffer() {
    if (!settings_.system_status) return 1;
    return ZELKAN_GetData(ready_buffer_, board_buffer_.data(),
                          static_cast<int32_t>(bytes_per_buffer_));
}

int ZelkanScopeApp::StopBoard() {
    ready_buffer_ = 0;
    ZELKAN_Stop();
    return 1;
}

int ZelkanScopeApp::AllocBoardBuffer() {
    try {
        // On bad_alloc the buffer is left empty and 0 is returned, and BufferBytes then yields an
        // empty span.
        board_buffer_.assign(static_cast<size_t>(samples_per_buffer_), 0);
    } catch (const std::bad_alloc&) {
        board_buffer_.clear();
        return 0;
    }
    return 1;
}

int ZelkanScopeApp::ProcessBuffer() {
    const int32_t n = settings_.nchannels();
    const int32_t points = settings_.ch_buf_pts;
    const int64_t row_length = int64_t{points} * limits_.blocks_per_trace;
    for (int32_t i = 0; i < n; ++i) {
        double sum = 0;
        // Each channel row is ch_buf_pts * blocks_per_trace long, and block_index_ picks the slot.
        // With 128 points and 4 blocks, channel 1 at block 2 starts at 512 + 256 = 768.
        int32_t* row = trace_history_.data() + i * row_length + int64_t{block_index_} * points;
        for (int32_t j = 0; j < points; ++j) {
            const int32_t v = board_buffer_[int64_t{j} * n + i];
            row[j] = v;
            sum += v;
        }
        // The sum for each list position feeds the DC offset below.
        dc_sum_[i] = sum;
    }
    if (dc_update_requested) {
        // With DisplayAutoDC off, a request is used once. With it on, every buffer updates the
        // offsets.
        if (!settings_.display_auto_dc) dc_update_requested = false;
        for (int32_t i = 0; i < n; ++i) {
            // The mean is truncated toward zero, so a sum of -250 over 128 points gives -1.
            dc_offset_[i] = static_cast<int32_t>(std::trunc(dc_sum_[i] / points));
        }
    }
    return 1;
}

void ZelkanScopeApp::TriggerWindow(int32_t position, int32_t* low, int32_t* high) const {
    // The window is computed in 64 bits and clamped to the 16-bit sample range. Offset 30000 with
    // threshold 16384 gives high 32767.
    const int64_t offset = dc_offset_[position];
    *low = static_cast<int32_t>(std::max<int64_t>(offset - settings_.trigger_threshold, -32768));
    *high = static_cast<int32_t>(std::min<int64_t>(offset + settings_.trigger_threshold, 32767));
}

int ZelkanScopeApp::SampleOutside(int64_t index, int32_t low, int32_t high) const {
    const int32_t v = board_buffer_[index];
    // A sample exactly on a window edge already counts as outside.
    return v >= high || v <= low;
}

void ZelkanScopeApp::FillHeader(HeaderImage& header) const {
    // The general header is filled first. Then the board id overwrites its first bytes, without
    // the terminating zero.
    ScopeApp::FillHeader(header);
    static constexpr char kId[] = "KV ZELKAN";
    std::memcpy(header.data(), kId, sizeof kId - 1);
    const auto put_double = [&](size_t offset, double v) {
        std::memcpy(header.data() + offset, &v, sizeof v);
    };
    // The two filter values are stored as raw doubles at byte offsets 64 and 72.
    put_double(64, board_.filter_coeff);
    put_double(72, board_.filter_scale);
}

std::span<const uint8_t> ZelkanScopeApp::BufferBytes() const {
    // Yields an empty span while no buffer is allocated, whether allocation failed or has not yet
    // run.
    if (board_buffer_.empty()) return {};
    return {reinterpret_cast<const uint8_t*>(board_buffer_.data()),
            static_cast<size_t>(bytes_per_buffer_)};
}

}  // namespace talvor::scope
