// Writing a settings file that the reader reads back to the same settings.
#include "rondel/output_files.h"
#include "rondel/text_format.h"
#include "scope/app/scope_app.h"

namespace talvor::scope {

using rondel::Format;

// Writes each general setting in the `Keyword = value` form that ParseKeyword accepts. A board
// class appends its own section after this one.
void ScopeApp::WriteSettings(std::string& out) const {
    const GeneralSettings& s = settings_;
    out += Format("               Title = \"%s\"\n", s.title.c_str());
    out += Format("      ForbidMultiple = %s\n", OnOff(s.forbid_multiple));
    // auto_run is stored inverted, so it is negated back into KeypressToRun.
    out += Format("       KeypressToRun = %s\n", OnOff(!s.auto_run));
    out += Format("        SystemStatus = %s\n", OnOff(s.system_status));
    out += Format("         Interactive = %s\n", OnOff(s.interactive));
    out += "\n";
    out += Format("     OutputDirectory = \"%s\"\n", s.output_directory.c_str());
    out += Format("      OutputFileMode = %s\n", OutputModeName(s.output_file_mode));
    // The value is written in hex with a 0x prefix, the form ReadHex reads back.
    out += Format("      OutputSeqStart = 0x%X\n", s.output_seq_start);
    out += Format("        OutputBlocks = %d\n", s.blocks);
    out += "\n";
    out += Format("         TriggerType = %s\n", TriggerTypeName(s.trigger_type));
    out += Format("  TriggerFilesToSave = %d\n", s.trigger_files_to_save);
    out += Format("    TriggerThreshold = %d\n", s.trigger_threshold);
    // This line is written only on boards with digital lines. On other boards the reader would
    // reject any value for it.
    if (limits_.highest_digital_line >= 0) {
        out += Format("  TriggerDigitalLine = %d\n", s.trigger_digital_line);
    }
    out += "\n";
    out += Format("         DisplayInfo = %s\n", OnOff(s.display_info));
    out += Format("         DisplayData = %s\n", OnOff(s.display_data));
    out += Format("        DisplayColor = %s\n", DisplayColorName(s.display_color));
    // Turns the stored shift back into bits. For example, max_nbits 16 and display_shift 8 give
    // DisplayNbits = 8.
    out += Format("        DisplayNbits = %d\n", limits_.max_nbits - s.display_shift);
    out += Format("       DisplayAutoDC = %s\n", OnOff(s.display_auto_dc));
    out += Format("     DisplayClipping = %s\n", OnOff(s.display_clipping));
    out += Format("  DisplayFirstSample = %d\n", s.display_first_sample);
    out += Format("   DisplayFirstTrace = %d\n", s.display_first_trace);
    out += Format("      DisplayNtraces = %d\n", s.display_ntraces);
    out += "\n";
    // Only active slots are written, in slot order. Each Trigger sits on the same line as its
    // Channel, so reading the file back finds a current channel for it.
    for (int32_t n = 0; n < kChannelSlots; ++n) {
        if (!s.channels.active[n]) continue;
        out += Format("          Channel %2d = \"%s\"   Trigger = %s\n", n,
                      s.channels.title[n].c_str(), OnOff(s.channels.trigger[n]));
    }
    out += "\n";
    out += Format("        SamplingRate = %f\n", static_cast<double>(s.sampling_rate));
    // kGainNames has eight entries, so any other index is written as UNKNOWN rather than read out
    // of bounds.
    const bool known_gain = s.gain_index >= 0 && s.gain_index < 8;
    out += Format("                Gain = %s\n", known_gain ? kGainNames[s.gain_index] : "UNKNOWN");
    out += "\n";
}

bool ScopeApp::WriteSettingsFile() {
    // The file opens with a `;` line naming its own path, followed by the settings.
    std::string text = Format("; FILE: %s\n", settings_file_name_.c_str());
    text += "\n";
    WriteSettings(text);
    // The whole file replaces the old one in one step, so a failed write
    // never leaves half a settings file.
    if (rondel::WriteWholeFile(settings_file_name_, text) != rondel::FileResult::kOk) {
        ui_.Message(Format("Can not open output ini file %s\n", settings_file_name_.c_str()));
        return false;
    }
    // The written values become the saved ones only after the write succeeded.
    SaveSettings();
    return true;
}

}  // namespace talvor::scope
