// Turning wanted rates and filter decays into the program's parameters.
#include <cmath>
#include <limits>

#include "acqlib/library_state.h"
#include "zelkan.h"

namespace {

constexpr double kTimebaseHz = 10'000'000.0;

// The product of channels, ticks and oversampling, formed wide enough that
// large counts cannot wrap to a negative rate.
float per_channel_rate(int32_t channels, int32_t count) {
    const int32_t ticks = talvor::zelkan::timing_ticks();
    if (channels <= 0 || count < 0 || ticks <= 0) return 0.0f;
    const double product = double(channels) * double(ticks) * (double(count) + 1.0);
    return static_cast<float>(kTimebaseHz / product);
}

float finite_or_zero(double value) {
    const float result = static_cast<float>(value);
    return std::isfinite(result) ? result : 0.0f;
}

}  // namespace

extern "C" {

void ZELKAN_NTimingTicks(int32_t ticks, int32_t* out) {
    using namespace talvor::zelkan;
    if (ticks >= kMinTimingTicks && ticks <= kMaxTimingTicks) timing_ticks() = ticks;
    if (out != nullptr) *out = timing_ticks();
}

void ZELKAN_MaximumRate(float* out) {
    const int32_t ticks = talvor::zelkan::timing_ticks();
    if (out != nullptr) *out = ticks > 0 ? static_cast<float>(kTimebaseHz / ticks) : 0.0f;
}

int32_t ZELKAN_BufferSize(int32_t nChannels, int32_t chBufPts, int32_t* out) {
    const int64_t bytes = int64_t(nChannels) * int64_t(chBufPts) * 2;
    // A size that int32 cannot hold is no size at all.
    const int32_t result =
        bytes > std::numeric_limits<int32_t>::max() || bytes < std::numeric_limits<int32_t>::min()
            ? 0
            : static_cast<int32_t>(bytes);
    if (out != nullptr) *out = result;
    return result;
}

void ZELKAN_NCountToSps(int32_t nChannels, int32_t nCount, float* sps) {
    if (sps != nullptr) *sps = per_channel_rate(nChannels, nCount);
}

void ZELKAN_SpsToNCount(int32_t nChannels, float sps, int32_t* nCount) {
    if (nCount == nullptr) return;
    const int32_t ticks = talvor::zelkan::timing_ticks();
    // The negated test also turns away a rate that is not a number.
    if (nChannels <= 0 || !(sps > 0.0f) || ticks <= 0) {
        *nCount = 0;
        return;
    }
    const double quotient = kTimebaseHz / (double(nChannels) * double(ticks) * double(sps));
    const double limit = std::numeric_limits<int32_t>::max();
    const int32_t n =
        quotient >= limit ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(quotient);
    const float r_high = per_channel_rate(nChannels, n - 1);
    const float r_low = per_channel_rate(nChannels, n);
    const float d_high = r_high - sps;
    const float d_low = sps - r_low;
    const int32_t result = d_high < d_low ? n - 1 : n;
    *nCount = result < 0 ? 0 : result;
}

void ZELKAN_TailToCoeff(int32_t nCount, float tail, float* coeff) {
    if (coeff == nullptr) return;
    if (nCount < 0) {
        *coeff = 0.0f;
        return;
    }
    // A negative tail has no real root: that is a bad input, giving 0.
    *coeff = finite_or_zero(std::pow(double(tail), 1.0 / (double(nCount) + 1.0)));
}

void ZELKAN_CoeffToTail(int32_t nCount, float coeff, float* tail) {
    if (tail == nullptr) return;
    *tail = nCount >= 0 && coeff > 0.0f
                ? finite_or_zero(std::pow(double(coeff), double(nCount) + 1.0))
                : 0.0f;
}

void ZELKAN_NormalizeScale(float coeff, float* scale) {
    if (scale != nullptr) *scale = 1.0f - coeff;
}

}  // extern "C"
