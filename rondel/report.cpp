/*
 * Builds the report text as one string: the settings echoed as statements of the settings file,
 * then the items derived from them on lines that start with ';'. Each piece goes through the local
 * line helper, which adds the newline, and the whole text passes through TrimLineEnds once before
 * it is returned.
 */
#include "rondel/report.h"

#include <cinttypes>

#include "rondel/text_format.h"

namespace talvor::rondel {

// Channels appear in list order, one line each, so an empty list gives no channel lines. Values
// use printf-style specifiers, so a rate printed with %f shows six decimals (1000 becomes
// 1000.000000) while %g keeps filter values short (0.95 stays 0.95).
std::string BuildReport(const Settings& s, const Derived& d) {
    std::string r;
    auto line = [&r](const std::string& text) {
        r += text;
        r += '\n';
    };
    line(Format("; ZELKAN INI DATA from [%s]:", s.file_name.c_str()));
    line("");
    for (const ChannelEntry& c : s.channels) {
        line(Format("          Channel %02d = \"%s\"   Trigger = %s", c.number, c.title.c_str(),
                    OnOff(c.trigger)));
    }
    line("");
    line(Format("            ChBufPts = %d", s.ch_buf_pts));
    line(Format("        SamplingRate = %f", s.sampling_rate));
    line(Format("         FilterCoeff = %g", s.filter_coeff));
    line("");
    line(Format("        SystemStatus = %s", OnOff(s.system_status)));
    // The field holds an int32_t and %X expects an unsigned int, hence the cast; a base of 0x300
    // prints as 0x300.
    line(Format("        TalvorBaseio = 0x%X", static_cast<unsigned>(s.talvor_baseio)));
    line(Format("       KeypressToRun = %s", OnOff(s.keypress_to_run)));
    line(Format("         ExitOnError = %s", OnOff(s.exit_on_error)));
    line(Format("         DisplayData = %s", OnOff(s.display_data)));
    line(Format("         DisplayInfo = %s", OnOff(s.display_info)));
    line(Format("      OutputFileMode = %s", ModeName(s.output_file_mode)));
    line(Format("      OutputSeqStart = 0x%X", s.output_seq_start));
    // The <cinttypes> macros PRIu32, PRIu64 and PRId64 match the fixed-width types of these
    // fields, so the specifiers stay correct whatever width long has on the platform.
    line(Format("        OutputBlocks = %" PRIu32, s.blocks));
    line(Format("         TriggerType = %s", TriggerName(s.trigger_type)));
    line(Format("  TriggerFilesToSave = %d", s.trigger_files_to_save));
    line(Format("    TriggerThreshold = %" PRIu32, s.trigger_threshold));
    line("");
    line("");
    line("");
    line("; Additional items implied by these parameters:");
    line(";");
    line(Format(";              Channels = %d", d.channels));
    line(Format(";            AcqBufSize = %d bytes", d.acq_buf_size));
    line(Format(";        OutputFileSize = %" PRIu64 " bytes", d.output_file_size));
    line(Format(";     TriggerTimeToSave = %" PRId64 " seconds", d.trigger_time_to_save));
    line(";");
    line(Format(";                NCount = %d", d.ncount));
    line(Format(";          Oversampling = %d times", d.oversampling));
    line(Format(";      TrueSamplingRate = %f Hz", d.true_sampling_rate));
    line(Format(";            BufferTime = %f sec", d.buffer_time));
    line(";");
    // The formula is only label text; the numbers shown come from Derived and are not recomputed
    // here.
    line(Format(";           FilterScale = 1.0 - FilterCoeff         = %g", d.filter_scale));
    line(Format(";           FilterDecay = FilterCoeff^Oversampling  = %g", d.filter_decay));
    line(";");
    // Trimming the finished text line by line removes trailing blanks from every line at once,
    // whatever the format widths above produced.
    return TrimLineEnds(r);
}

}  // namespace talvor::rondel
