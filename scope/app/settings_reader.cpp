// Reading a settings file: the general keywords and the reading loop with
// the OK/Cancel error box.
#include <filesystem>

#include "rondel/text_format.h"
#include "scope/app/scope_app.h"

namespace talvor::scope {

using rondel::Format;
using settings::Tokenizer;
using settings::TokenKind;

namespace {

// Reads "Keyword = value" statements of the general layer. Each Read*
// returns true when the current token was its keyword.
class GeneralKeywords {
  public:
    // Holds only references, so the tokenizer and settings must outlive the object; ParseKeyword
    // builds a new one for each statement.
    GeneralKeywords(Tokenizer& tok, GeneralSettings& s, const Limits& l)
        : tok_(tok), s_(s), l_(l) {}

    // Once the current token is `word`, this always returns true, even when Keyword or ReadSwitch
    // fails, so the caller stops trying other keywords. The target changes only on a good read.
    // With `inverted`, a 1 is stored as 0 and a 0 as 1.
    bool Switch(std::string_view word, int32_t* target, std::string_view message,
                bool inverted = false) {
        if (!tok_.Is(word)) return false;
        int32_t v = 0;
        if (tok_.Keyword(word) && tok_.ReadSwitch(&v, message)) *target = inverted ? !v : v;
        return true;
    }

    // Keeps the same contract as Switch: true whenever the token is `word`, and the target is
    // replaced only when a string was actually read.
    bool String(std::string_view word, std::string* target, std::string_view message) {
        if (!tok_.Is(word)) return false;
        std::string v;
        if (tok_.Keyword(word) && tok_.ReadString(&v, message)) *target = v;
        return true;
    }

    // A signed value checked against lo..hi, reported with `range_message`.
    bool Signed(std::string_view word, int32_t* target, std::string_view message, int32_t lo,
                int32_t hi, const std::string& range_message) {
        if (!tok_.Is(word)) return false;
        int32_t v = 0;
        // A failed keyword or number leaves the target as it was, but the statement still counts
        // as handled.
        if (!tok_.Keyword(word) || !tok_.ReadSigned(&v, message)) return true;
        // Out-of-range values are reported and dropped. For example, TriggerFilesToSave = 0 with
        // lo 1 keeps the earlier count.
        if (v < lo || v > hi) {
            tok_.Report(range_message);
            return true;
        }
        *target = v;
        return true;
    }

    // One of the names, stored as its index; `allowed` names are accepted.
    bool Choice(std::string_view word, int32_t* target, std::initializer_list<const char*> names,
                size_t allowed, std::string_view message) {
        if (!tok_.Is(word)) return false;
        if (!tok_.Keyword(word)) return true;
        // Moves onto the value token, which is then compared with each name in list order, so the
        // stored index is the name's position.
        tok_.Next();
        size_t i = 0;
        for (const char* name : names) {
            // Only the first `allowed` names can match. DIGITALSIGNAL, at index 2, is refused when
            // `allowed` is 2.
            if (i < allowed && tok_.Is(name)) {
                *target = static_cast<int32_t>(i);
                return true;
            }
            ++i;
        }
        // No allowed name matched, so the message is reported and the target stays unchanged.
        tok_.Report(message);
        return true;
    }

    Tokenizer& tok_;
    GeneralSettings& s_;
    const Limits& l_;
};

}  // namespace

// Tries each general keyword on the current token in turn. True means the statement was consumed,
// whether it was well formed or not. False means no general keyword matched, which lets a board
// class such as ZelkanScopeApp try its own keywords next.
bool ScopeApp::ParseKeyword(Tokenizer& tok) {
    GeneralKeywords k(tok, settings_, limits_);
    GeneralSettings& s = settings_;
    const Limits& l = limits_;
    if (k.String("Title", &s.title, "illegal Title string")) return true;
    if (k.Switch("ForbidMultiple", &s.forbid_multiple, "ForbidMultiple must = {ON,OFF}")) {
        return true;
    }
    // KeypressToRun is stored inverted, so KeypressToRun = ON sets auto_run to 0.
    if (k.Switch("KeypressToRun", &s.auto_run, "KeypressToRun must = {ON,OFF}", true)) return true;
    if (k.Switch("Interactive", &s.interactive, "Interactive must = {ON,OFF}")) return true;
    if (k.Switch("SystemStatus", &s.system_status, "SystemStatus must = {ON,OFF}")) return true;
    // The directory is stored even when it does not exist. The report only raises the OK/Cancel
    // box, which decides whether reading goes on.
    if (tok.Is("OutputDirectory")) {
        std::string v;
        if (tok.Keyword("OutputDirectory") &&
            tok.ReadString(&v, "illegal OutputDirectory string")) {
            s.output_directory = v;
            std::error_code ec;
            // The error_code overload does not throw, so a path that cannot be checked counts as
            // not a directory.
            if (!std::filesystem::is_directory(v, ec)) {
                tok.Report(Format("OutputDirectory %s must already exist", v.c_str()));
            }
        }
        return true;
    }
    // The names are in the order of the kOutput* values, so the stored index equals the enum
    // value.
    if (k.Choice("OutputFileMode", &s.output_file_mode, {"NONE", "SINGLE", "SEQUENTIAL", "TIME"}, 4,
                 "OutputFileMode must = {NONE,SINGLE,SEQUENTIAL,TIME}")) {
        return true;
    }
    // The value is read as hex, matching the 0x form the writer produces.
    if (tok.Is("OutputSeqStart")) {
        uint32_t v = 0;
        if (tok.Keyword("OutputSeqStart") &&
            tok.ReadHex(&v, "illegal starting sequence number hex value")) {
            s.output_seq_start = v;
        }
        return true;
    }
    // Both spellings set `blocks`, and the loop returns on whichever one the token is. The writer
    // uses OutputBlocks.
    for (const char* word : {"Blocks", "OutputBlocks"}) {
        if (!tok.Is(word)) continue;
        uint32_t v = 0;
        if (tok.Keyword(word) && tok.ReadUnsigned(&v, "illegal Blocks integer value")) {
            s.blocks = static_cast<int32_t>(v);
        }
        return true;
    }
    // A board with no digital lines has highest_digital_line -1. There, only NONE and THRESHOLD
    // are accepted, and the message names only those two.
    const bool digital = l.highest_digital_line >= 0;
    if (k.Choice("TriggerType", &s.trigger_type, {"NONE", "THRESHOLD", "DIGITALSIGNAL"},
                 digital ? 3 : 2,
                 digital ? "TriggerType must = {NONE,THRESHOLD,DIGITALSIGNAL}"
                         : "TriggerType must = {NONE,THRESHOLD}")) {
        return true;
    }
    if (k.Signed("TriggerFilesToSave", &s.trigger_files_to_save,
                 "illegal TriggerFilesToSave integer value", 1, INT32_MAX,
                 "TriggerFilesToSave must be > 0")) {
        return true;
    }
    if (k.Signed("TriggerThreshold", &s.trigger_threshold, "illegal TriggerThreshold integer value",
                 0, l.max_amplitude, Format("TriggerThreshold must be 0 to %d", l.max_amplitude))) {
        return true;
    }
    // When highest_digital_line is -1 the range is 0..-1, so every value is reported and none is
    // stored.
    if (k.Signed("TriggerDigitalLine", &s.trigger_digital_line,
                 "illegal TriggerDigitalLine integer value", 0, l.highest_digital_line,
                 Format("TriggerDigitalLine must be 0 to %d", l.highest_digital_line))) {
        return true;
    }
    // Both spellings are accepted, and the first one equal to the token handles it. The same
    // applies to DisplayData below.
    for (const char* word : {"DisplayInfo", "InfoDisplay"}) {
        if (k.Switch(word, &s.display_info, "DisplayInfo must = {ON,OFF}")) return true;
    }
    for (const char* word : {"DisplayData", "DataDisplay"}) {
        if (k.Switch(word, &s.display_data, "DisplayData must = {ON,OFF}")) return true;
    }
    if (k.Choice("DisplayColor", &s.display_color, {"MONOCHROME", "GREEN", "BLUE", "BROWN"}, 4,
                 "DisplayColor must = {MONOCHROME,GREEN,BLUE,BROWN}")) {
        return true;
    }
    if (k.Switch("DisplayClipping", &s.display_clipping, "DisplayClipping must = {ON,OFF}")) {
        return true;
    }
    // DisplayNbits is kept as a shift below max_nbits. With max_nbits 16, DisplayNbits = 12 stores
    // display_shift 4, and the writer prints 16 - 4 back as 12.
    if (tok.Is("DisplayNbits")) {
        int32_t bits = 0;
        if (tok.Keyword("DisplayNbits") &&
            tok.ReadSigned(&bits, "illegal DisplayNbits integer value")) {
            if (bits < l.min_nbits || bits > l.max_nbits) {
                tok.Report(Format("DisplayNbits must be %d to %d", l.min_nbits, l.max_nbits));
            } else {
                s.display_shift = l.max_nbits - bits;
            }
        }
        return true;
    }
    if (k.Switch("DisplayAutoDC", &s.display_auto_dc, "DisplayAutoDC must = {ON,OFF}")) {
        return true;
    }
    // Any first sample is taken here; the trace length, known only once the
    // whole file is read, bounds it when the settings are validated.
    if (k.Signed("DisplayFirstSample", &s.display_first_sample,
                 "illegal DisplayFirstSample integer value", 0, INT32_MAX,
                 Format("DisplayFirstSample must be 0 to %d samples", INT32_MAX))) {
        return true;
    }
    // The bound here is only the board's channel count. The value is not yet compared with
    // DisplayNtraces.
    if (k.Signed("DisplayFirstTrace", &s.display_first_trace,
                 "illegal DisplayFirstTrace integer value", 0, l.max_channels,
                 Format("DisplayFirstTrace must be 0 to %d - Ndisplay channels", l.max_channels))) {
        return true;
    }
    if (k.Signed("DisplayNtraces", &s.display_ntraces, "illegal DisplayNtraces integer value", 0,
                 l.max_channels,
                 Format("DisplayNtraces must be 0 to %d channels", l.max_channels))) {
        return true;
    }
    // ReadChannelStatement also makes the channel current, so a Trigger that follows on the same
    // line can refer to it.
    if (tok.Is("Channel")) {
        ReadChannelStatement(tok);
        return true;
    }
    if (tok.Is("Trigger")) {
        if (!tok.Keyword("Trigger")) return true;
        // current_channel_ is cleared before anything else, so a Trigger applies only to the
        // Channel statement just before it. A second Trigger finds no channel.
        const int32_t current = current_channel_;
        current_channel_ = -1;
        // With no channel current, the answer to Report decides. False ends the statement. True
        // goes on to read the switch so its token is consumed, but nothing is stored.
        if (current < 0 && !tok.Report("missing Channel keyword before trigger")) return true;
        int32_t v = 0;
        if (tok.ReadSwitch(&v, "Trigger must = {ON,OFF}") && current >= 0) {
            s.channels.trigger[current] = v;
        }
        return true;
    }
    // These keywords are accepted and skipped. Next consumes their single value token without
    // checking it.
    for (const char* word :
         {"ExitOnError", "Calibration", "TurboLog", "Decimation", "ExtraDecimation"}) {
        if (!tok.Is(word)) continue;
        if (tok.Keyword(word)) tok.Next();
        return true;
    }
    // False passes the token to the caller: either a board keyword, the end of the file, or
    // unknown syntax.
    return false;
}

// Parses `N = "title"` after the Channel keyword. On any failure it reports and returns, leaving
// current_channel_ as it was.
void ScopeApp::ReadChannelStatement(Tokenizer& tok) {
    int32_t number = 0;
    std::string title;
    if (!tok.ReadSigned(&number, "illegal CHANNEL number")) return;
    // With max_channels 64, the accepted numbers are 0 to 63.
    if (number < 0 || number > limits_.max_channels - 1) {
        tok.Report(Format("Channel number must be 0 to %d", limits_.max_channels - 1));
        return;
    }
    if (tok.Next() != TokenKind::kEquals) {
        tok.Report("missing = sign on CHANNEL");
        return;
    }
    if (!tok.ReadString(&title, "illegal CHANNEL title")) return;
    // The statement is refused once the active list already holds max_channels entries.
    if (settings_.nchannels() >= limits_.max_channels) {
        tok.Report("too many channels defined");
        return;
    }
    std::string error;
    if (!DefineChannel(number, title, &error)) {
        tok.Report(error);
        return;
    }
    // Only a fully accepted Channel becomes the target of a following Trigger.
    current_channel_ = number;
}

bool ScopeApp::ReadSettingsFile(const std::string& path) {
    // Every error reported while reading comes through this box. OK continues; Cancel sets abort,
    // which the loop checks after the statement.
    Tokenizer tok([this](const Tokenizer& t, std::string_view message) {
        const std::string text =
            Format("ERROR[%s] : line %d : %.*s\n\n", t.file_name().c_str(), t.line(),
                   static_cast<int>(message.size()), message.data()) +
            "Press ok to continue processing ini, " + "cancel to restore saved values.\n";
        const bool go_on = ui_.AskOkCancel(text);
        if (!go_on) abort = true;
        return go_on;
    });
    // If the file cannot be opened, the current settings are kept, still validated and saved, and
    // false is returned.
    if (!tok.Open(path)) {
        ui_.Message(Format("ERROR[%s] : Could not open file", path.c_str()));
        ValidateSettings();
        SaveSettings();
        return false;
    }
    settings_file_name_ = path;
    // Defaults and an empty channel table are set before the first statement, so keywords missing
    // from the file keep their default values.
    SetDefaults();
    ClearChannels();
    for (;;) {
        // abort is cleared for each statement, so only a Cancel during this statement stops the
        // read.
        abort = false;
        tok.Next();
        if (!ParseKeyword(tok)) {
            // A token no keyword claims is either the end of the file, which ends the loop, or an
            // error sent to the box.
            if (tok.AtEnd()) break;
            tok.Report("unknown ini syntax");
        }
        if (abort) {
            // Cancel restores the saved settings and skips the rest of the file.
            RestoreSettings();
            break;
        }
    }
    tok.Close();
    // Validation runs on every path, including after a Cancel, before the result is saved.
    ValidateSettings();
    SaveSettings();
    return true;
}

}  // namespace talvor::scope
