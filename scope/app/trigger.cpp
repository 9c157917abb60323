// The trigger test: which buffers go to the data files.
#include "rondel/text_format.h"
#include "scope/app/scope_app.h"

namespace talvor::scope {

// Example with trigger_files_to_save 2: a first hit sets 2 files left, and a hit while 1 is still
// left sets 3.
void ScopeApp::SetTriggerFilesAfterHit() {
    ++trigger_hits_;
    // A hit while files are still owed extends the run by the current file.
    trigger_files_left_ = trigger_files_left_ >= 1 ? settings_.trigger_files_to_save + 1
                                                   : settings_.trigger_files_to_save;
}

// Centres the window on the DC offset at list position `position`. Offset 100 with threshold 16384
// gives -16284..16484.
void ScopeApp::TriggerWindow(int32_t position, int32_t* low, int32_t* high) const {
    *low = dc_offset_[position] - settings_.trigger_threshold;
    *high = dc_offset_[position] + settings_.trigger_threshold;
}

// Returns 1 when the current buffer should go to the data files, and 0 otherwise. With no trigger,
// every buffer does.
int ScopeApp::TriggerTest() {
    const GeneralSettings& s = settings_;
    switch (s.trigger_type) {
        case kTriggerNone:
            return 1;
        case kTriggerThreshold: {
            const int32_t n = s.nchannels();
            for (int32_t i = 0; i < n; ++i) {
                // The trigger table is indexed by channel number, while the DC offsets and samples
                // use position i in the active list.
                if (!s.channels.trigger[s.channels.list[i]]) continue;
                int32_t low = 0;
                int32_t high = 0;
                TriggerWindow(i, &low, &high);
                for (int64_t j = 0; j < s.ch_buf_pts; ++j) {
                    // Samples are interleaved by channel, so sample j of list position i sits at
                    // index i + j * n.
                    if (SampleOutside(i + j * n, low, high)) {
                        // The mark is the sample number within the trace. Block 2, 128 points, and
                        // a hit at j = 5 give 261.
                        trigger_mark_ =
                            static_cast<int32_t>(int64_t{block_index_} * s.ch_buf_pts + j);
                        SetTriggerFilesAfterHit();
                        return 1;
                    }
                }
            }
            // No hit in this buffer: it is still saved while trigger_files_left_ is above zero.
            return trigger_files_left_ > 0 ? 1 : 0;
        }
        case kTriggerDigitalSignal:
            if (s.trigger_digital_line < 0) return 0;
            if (DigitalLineSet(s.trigger_digital_line, 1)) {
                trigger_mark_ = static_cast<int32_t>(int64_t{block_index_} * s.ch_buf_pts);
                SetTriggerFilesAfterHit();
            }
            return trigger_files_left_ > 0 ? 1 : 0;
        default:
            message_ = rondel::Format("Unknown trigger type %d requested", s.trigger_type);
            ShowError();
            return 0;
    }
}

}  // namespace talvor::scope
