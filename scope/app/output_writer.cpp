// The files of a run: SCOPE.HDR once per run, and SCOPE.TMP growing block by
// block until it is renamed to its final name. A data file is never
// replaced.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string_view>

#include "rondel/header_file.h"
#include "rondel/output_files.h"
#include "rondel/text_format.h"
#include "scope/app/scope_app.h"

namespace talvor::scope {

using rondel::Format;

void ScopeApp::FillHeader(HeaderImage& header) const {
    // rondel's header writer fixes the layout; the generic part carries the
    // neutral filter (coefficient 0, scale 1), the board adds its own.
    rondel::Settings layout;
    layout.channels.clear();
    for (int32_t n : settings_.channels.list) {
        layout.channels.push_back({n, settings_.channels.title[n], false});
    }
    layout.ch_buf_pts = settings_.ch_buf_pts;
    layout.blocks = static_cast<uint32_t>(settings_.blocks);
    layout.filter_coeff = 0.0;
    rondel::Derived derived;
    derived.channels = settings_.nchannels();
    derived.true_sampling_rate = settings_.sampling_rate;
    derived.filter_scale = 1.0;
    static_assert(rondel::kHeaderSize == kHeaderBytes);
    const rondel::HeaderImage image = rondel::BuildHeader(layout, derived);
    std::memcpy(header.data(), image.data(), kHeaderBytes);
    // The identification field is the board's to fill.
    std::memset(header.data(), 0, 32);
}

int ScopeApp::WriteHeaderFile() {
    if (settings_.output_file_mode == kOutputNone) return 1;
    HeaderImage header{};
    FillHeader(header);
    const std::string path = OutputPath("SCOPE.HDR");
    const std::string_view bytes(reinterpret_cast<const char*>(header.data()), header.size());
    if (rondel::WriteWholeFile(path, bytes) != rondel::FileResult::kOk) {
        message_ = Format("Could not output header file %s.", path.c_str());
        ShowError();
        return 0;
    }
    return 1;
}

int ScopeApp::WriteDataBlock() {
    if (settings_.output_file_mode == kOutputNone) return 1;
    const std::string temp = OutputPath("SCOPE.TMP");
    const std::span<const uint8_t> bytes = BufferBytes();
    if (bytes.empty()) return 0;
    const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (rondel::AppendBlock(temp, block_counter_ < 1, data) != rondel::FileResult::kOk) {
        message_ = Format("Could not output data file %s.", temp.c_str());
        ShowError();
        return 0;
    }
    ++block_counter_;
    if (block_counter_ < settings_.blocks) return 1;

    std::string target;
    switch (settings_.output_file_mode) {
        case kOutputSingle:
            target = OutputPath("SCOPE.OUT");
            break;
        case kOutputSequential:
            target = OutputPath(Format("%08X.OUT", settings_.output_seq_start).c_str());
            ++settings_.output_seq_start;
            break;
        default: {
            // Files completed within one second would share a name; the next
            // free second keeps them all.
            uint32_t stamp = static_cast<uint32_t>(std::time(nullptr));
            target = OutputPath(Format("%08X.OUT", stamp).c_str());
            for (int tries = 0; tries < 1000 && access(target.c_str(), F_OK) == 0; ++tries) {
                target = OutputPath(Format("%08X.OUT", ++stamp).c_str());
            }
            break;
        }
    }
    if (trigger_files_left_ > 0) --trigger_files_left_;
    if (!rondel::RenameNoReplace(temp, target)) {
        const int cause = errno;
        std::string text = Format("Could not rename %s to %s.", temp.c_str(), target.c_str());
        if (cause == EACCES || cause == EPERM) text += "  Access denied.";
        if (cause == ENOENT) text += "  File not found.";
        if (cause == ENOTDIR) text += "  Bad path.";
        if (cause == EEXIST) text += "  File exists.";
        // The next block would start SCOPE.TMP anew: move the finished
        // blocks to a name of their own first and say where they are.
        for (int n = 0; n < 1000; ++n) {
            const std::string kept = OutputPath(Format("SCOPE%03d.TMP", n).c_str());
            if (rondel::RenameNoReplace(temp, kept)) {
                text += Format("\nThe data were kept in %s.", kept.c_str());
                break;
            }
            if (errno != EEXIST) break;
        }
        message_ = text;
        block_counter_ = 0;
        ShowError();
        return 1;
    }
    block_counter_ = 0;
    return 1;
}

}  // namespace talvor::scope
