/*
 * Takes each acquired buffer and, depending on output mode and trigger, discards it or appends it
 * as one block to RONDEL.TMP. Once settings_.blocks blocks have gone in, the file is renamed to
 * its final name and the block count starts over. damaged_ records a failed append within the
 * current file so that file is not renamed. Failures are logged, and exit_on_error decides whether
 * Process returns false to stop. FormatDataDisplay stands apart: a small hex view of one buffer.
 */
#include "rondel/processor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "rondel/output_files.h"
#include "rondel/text_format.h"

namespace talvor::rondel {

BufferProcessor::BufferProcessor(const Settings& settings, const Derived& derived,
                                 std::ostream& console, ErrorLog& log,
                                 std::function<std::time_t()> now)
    : settings_(settings),
      derived_(derived),
      console_(console),
      log_(log),
      now_(std::move(now)),
      trigger_(settings.trigger_threshold, settings.trigger_files_to_save) {}

void BufferProcessor::Info(const std::string& text) {
    if (settings_.display_info) console_ << text << std::flush;
}

// True tells the caller to stop, which happens only when exit_on_error is set.
bool BufferProcessor::Fail(const std::string& message) {
    log_.Error(message);
    return settings_.exit_on_error;
}

bool BufferProcessor::Process(const BufferView& buffer, uint32_t buffer_counter) {
    // With no output files every buffer is reported on the console, regardless of display_info.
    if (settings_.output_file_mode == OutputFileMode::kNone) {
        console_ << Format("Buffer[%08X] processed\n", buffer_counter) << std::flush;
        return true;
    }
    // Logged for every buffer, which is dropped without stopping the run.
    if (settings_.trigger_type == TriggerType::kDigitalSignal) {
        log_.Error("Digital I/O trigger type not supported");
        Info(Format("Buffer[%08X] discarded\n", buffer_counter));
        return true;
    }
    if (!Kept(buffer)) {
        Info(Format("Buffer[%08X] discarded\n", buffer_counter));
        return true;
    }
    if (!Append(buffer, buffer_counter)) return false;
    if (block_counter_ >= settings_.blocks) return Complete();
    return true;
}

bool BufferProcessor::Kept(const BufferView& buffer) {
    if (settings_.trigger_type != TriggerType::kThreshold) return true;
    bool triggered = false;
    // The keep decision belongs to trigger_; a threshold crossing is announced whatever it
    // decides.
    const bool keep = trigger_.Keep(buffer, settings_.channels, &triggered);
    if (triggered) Info("Amplitude exceeds threshold\n");
    return keep;
}

bool BufferProcessor::Append(const BufferView& buffer, uint32_t buffer_counter) {
    const bool first = block_counter_ == 0;
    // Each new file starts clean, so an earlier file's failure does not carry over.
    if (first) damaged_ = false;
    // At most acq_buf_size bytes of the buffer are written.
    const std::span<const uint8_t> bytes =
        buffer.bytes().first(std::min<size_t>(buffer.bytes().size(), derived_.acq_buf_size));
    const FileResult result =
        AppendBlock(kTempDataFile, first,
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (result != FileResult::kOk) {
        damaged_ = true;
        static constexpr const char* kMessages[] = {
            "", "unable to open RONDEL.TMP", "RONDEL.TMP write failed",
            "unable to commit RONDEL.TMP to disk", "unable to close RONDEL.TMP"};
        // kMessages is indexed by FileResult, with kOk's slot unused; when the run goes on, the
        // failed block still counts below, so the file reaches its block count and Complete
        // refuses to rename it.
        if (Fail(kMessages[static_cast<int>(result)])) return false;
    }
    Info(Format("Buffer[%08X] block %02u -> RONDEL.TMP\n", buffer_counter, block_counter_));
    ++block_counter_;
    return true;
}

bool BufferProcessor::Complete() {
    bool fatal = false;
    if (damaged_) {
        // A file with a missing block must not pass for a complete one.
        fatal = Fail("RONDEL.TMP incomplete after a failed write, not renamed");
    } else {
        const std::string name = FinalDataFileName(
            settings_.output_file_mode, settings_.output_seq_start, file_counter_, now_());
        if (RenameNoReplace(kTempDataFile, name)) {
            Info(Format("RONDEL.TMP renamed to %s ... \n", name.c_str()));
        } else {
            // errno is saved before exists() can change it.
            const int error = errno;
            std::error_code ec;
            const std::string why = std::filesystem::exists(name, ec)
                                        ? name + " already exists and is kept"
                                        : name + ": " + std::strerror(error);
            fatal = Fail("RONDEL.TMP rename failed: " + why);
        }
    }
    // When the run continues after a logged failure, the counters still reset: the next block
    // recreates RONDEL.TMP and the file number moves on.
    if (fatal) return false;
    ++file_counter_;
    block_counter_ = 0;
    trigger_.FileCompleted();
    return true;
}

std::string FormatDataDisplay(const BufferView& buffer) {
    std::string out = "Acquired data (partial) ... \n\n";
    // At most 15 rows and 10 channels; "..." marks rows of wider buffers.
    const int32_t rows = std::min(buffer.rows(), 15);
    const int32_t columns = std::min(buffer.channels(), 10);
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t c = 0; c < columns; ++c) {
            // Cast to unsigned short so a negative sample shows its 16-bit pattern, -1 as FFFF.
            out += Format("  %04hX", static_cast<unsigned short>(buffer.Sample(row, c)));
        }
        out += buffer.channels() > 10 ? "  ...\n" : "\n";
    }
    out += "\n";
    return out;
}

}  // namespace talvor::rondel
