/*
 * Models the A/D board as a function of simulated time. A time maps to conversion index time /
 * period. Obuf writes queue channel selections that take effect three conversions later. An ibuf
 * read computes the sample of the current index on demand. pending_ stays sorted by index and is
 * consumed by AdvanceMultiplexer when ConversionValue or ChannelOf asks, so indices must be asked
 * for in non-decreasing order. A smaller index asked after a larger one still sees the newer
 * channel. Reads record the last index, which drives IbufReady and the count of overwritten
 * conversions.
 */
#include "board/zelkan/ad_converter.h"

namespace talvor::adboard {

// description_ is declared before period_ns_, so it is already moved in when the period is
// computed from it; 72 ticks gives 7200 ns.
AdConverter::AdConverter(BoardDescription description)
    : description_(std::move(description)),
      period_ns_(static_cast<uint64_t>(description_.ticks) * kNanosecondsPerTick) {}

void AdConverter::OnObufWrite(uint32_t value, uint64_t time_ns) {
    ++statistics_.selections;
    // Six bits select one of the 64 inputs; higher bits are not decoded.
    const Selection selection{Index(time_ns) + kSelectionDelay, static_cast<int>(value & 63)};
    // A later write for the same conversion replaces the earlier one.
    while (!pending_.empty() && pending_.back().index >= selection.index) pending_.pop_back();
    pending_.push_back(selection);
}

bool AdConverter::IbufReady(uint64_t time_ns) const {
    // Before any read ibuf counts as full, since the board converts from power-on; after that only
    // a later conversion index fills it.
    return !read_once_ || Index(time_ns) > last_read_index_;
}

uint32_t AdConverter::ReadIbuf(uint64_t time_ns) {
    const uint64_t index = Index(time_ns);
    // Rereading within one conversion returns the cached word and counts nothing.
    if (read_once_ && index == last_read_index_) return ibuf_word_;
    // Last read at index 1 and now at 5 counts 5 - 1 - 1 = 3 lost conversions (2, 3 and 4), unless
    // a reset asked for this gap to be ignored.
    if (read_once_ && index > last_read_index_ + 1 && !forgive_gap_) {
        statistics_.conversions_overwritten += index - last_read_index_ - 1;
    }
    forgive_gap_ = false;
    read_once_ = true;
    last_read_index_ = index;
    ++statistics_.conversions_read;
    // Going through int32_t sign-extends the sample, so -2 becomes 0xFFFFFFFE.
    ibuf_word_ = static_cast<uint32_t>(static_cast<int32_t>(ConversionValue(index)));
    return ibuf_word_;
}

void AdConverter::AdvanceMultiplexer(uint64_t index) {
    // Every selection due by `index` is applied in turn, so the last one due wins; popped entries
    // are gone for good.
    while (!pending_.empty() && pending_.front().index <= index) {
        selected_ = pending_.front().channel;
        selected_from_ = pending_.front().index;
        pending_.pop_front();
    }
}

int AdConverter::ChannelOf(uint64_t index) {
    AdvanceMultiplexer(index);
    return selected_;
}

int16_t AdConverter::ConversionValue(uint64_t index) {
    const int channel = ChannelOf(index);
    return Clip16(SignalValue(description_.channels[channel], index * period_ns_));
}

void AdConverter::ResetStatistics() {
    statistics_ = ConverterStatistics{};
    // Makes the next ReadIbuf skip the overwrite count once, because last_read_index_ may be far
    // behind.
    forgive_gap_ = true;
}

}  // namespace talvor::adboard
