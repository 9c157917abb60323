/*
 * Reads the statements of a settings file into a Settings value. ReadSettings takes one token at a
 * time and hands any keyword found in the table to a member handler of StatementReader, which
 * reads the value through the tokenizer, checks it and stores it; most handlers store nothing when
 * a check fails and report through the tokenizer instead. A token that starts no statement is
 * reported with its non-text bytes escaped. Reading ends at the end of input or once the tokenizer
 * is abandoned, and an empty channel list fails the whole read. ModeName and TriggerName give back
 * the words the parser accepts for the two enums.
 */
#include "rondel/settings.h"

#include <cmath>
#include <functional>
#include <string_view>

namespace talvor::rondel {
namespace {

using settings::Tokenizer;
using settings::TokenKind;

// One statement reader per keyword; each is entered with the keyword as the
// current token.
class StatementReader {
  public:
    // Holds references only, so the reader must not outlive the tokenizer or the settings it
    // fills.
    StatementReader(Tokenizer& tok, Settings& s) : tok_(tok), s_(s) {}

    // True when the current token starts a known statement (handled, with or
    // without error).
    bool Read() {
        for (const auto& [word, read] : kTable) {
            if (tok_.Is(word)) {
                (this->*read)(word);
                // True even after a reported error, so ReadSettings does not report the same
                // keyword a second time as an unknown statement.
                return true;
            }
        }
        return false;
    }

  private:
    using Handler = void (StatementReader::*)(std::string_view);
    struct Entry {
        std::string_view word;
        Handler read;
    };

    // The target changes only when both the keyword and the ON/OFF value read; any nonzero value
    // read becomes true.
    void Switch(std::string_view word, bool* target, std::string_view message) {
        int32_t v = 0;
        if (tok_.Keyword(word) && tok_.ReadSwitch(&v, message)) *target = v != 0;
    }

    void TalvorBaseio(std::string_view w) {
        uint32_t v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadHex(&v, "illegal TalvorBaseio hex value")) return;
        // The value is read unsigned, so one with the top bit set, such as 0x80000000, turns
        // negative as an int32_t and is rejected before the cast below.
        if (static_cast<int32_t>(v) < 0) {
            tok_.Report("TalvorBaseio must be > 0x0");
            return;
        }
        s_.talvor_baseio = static_cast<int32_t>(v);
    }
    void SystemStatus(std::string_view w) {
        Switch(w, &s_.system_status, "SystemStatus must = {ON,OFF}");
    }
    void KeypressToRun(std::string_view w) {
        Switch(w, &s_.keypress_to_run, "KeypressToRun must = {ON,OFF}");
    }
    void ExitOnError(std::string_view w) {
        Switch(w, &s_.exit_on_error, "ExitOnError must = {ON,OFF}");
    }
    void SamplingRate(std::string_view w) {
        // Recorded before the value is read, even if it then fails, so later checks of the whole
        // file can point at this statement.
        s_.lines.sampling_rate = tok_.line();
        double v = 0;
        if (tok_.Keyword(w) && tok_.ReadReal(&v, "SamplingRate must = float")) {
            s_.sampling_rate = v;
        }
    }
    void Gain(std::string_view w) {
        int32_t v = 0;
        // Only 1 is accepted and nothing is stored; any other integer is reported.
        if (tok_.Keyword(w) && tok_.ReadSigned(&v, "illegal Gain integer value") && v != 1) {
            tok_.Report("Gain must = 1");
        }
    }
    void Normalize(std::string_view w) {
        int32_t v = 0;
        // Only ON is accepted and nothing is stored.
        if (tok_.Keyword(w) && tok_.ReadSwitch(&v, "Normalize must = {ON,OFF}") && v == 0) {
            tok_.Report("Normalize must = {ON}");
        }
    }
    void FilterCoeff(std::string_view w) {
        double v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadReal(&v, "FilterCoeff must = float")) return;
        if (v < 0.0 || v > 1.0) {
            tok_.Report("FilterCoeff must be in the range [0,1]");
            return;
        }
        s_.filter_coeff = v;
        // FilterScale is set along with the coefficient, so a later FilterScale statement is
        // checked against it; a FilterScale placed before FilterCoeff is checked against the
        // earlier coefficient and then overwritten here.
        s_.filter_scale = 1.0 - v;
    }
    void FilterScale(std::string_view w) {
        double v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadReal(&v, "FilterScale must = float")) return;
        if (v < 0.0 || v > 1.0) {
            tok_.Report("FilterScale must be in the range [0,1]");
            return;
        }
        // A tolerance rather than equality, because decimal values do not subtract exactly: 1.0 -
        // 0.9 gives 0.09999999999999998, and a written 0.1 must still pass, while 0.2 is reported.
        if (std::fabs(v - (1.0 - s_.filter_coeff)) > 0.0001) {
            tok_.Report("FilterScale must equal 1.0 - FilterCoeff");
            return;
        }
        s_.filter_scale = v;
    }
    // No Keyword call here: the syntax is Channel, the number, '=', then the title, and the number
    // is read straight after the keyword.
    void Channel(std::string_view) {
        s_.lines.channels = tok_.line();
        int32_t number = 0;
        std::string title;
        if (!tok_.ReadSigned(&number, "illegal CHANNEL number")) return;
        if (tok_.Next() != TokenKind::kEquals) {
            tok_.Report("missing = sign on CHANNEL");
            return;
        }
        if (!tok_.ReadString(&title, "illegal CHANNEL title")) return;
        // The first Channel statement empties the list, so the file's channels replace what the
        // list held instead of adding to it. The clear comes before the range and duplicate
        // checks, so even a rejected first channel leaves the list empty.
        if (!channel_seen_) {
            s_.channels.clear();
            channel_seen_ = true;
        }
        // Valid numbers run from 0 to kMaxChannels - 1.
        if (number < 0 || number > kMaxChannels - 1) {
            tok_.Report("channel number out of range");
            return;
        }
        for (const ChannelEntry& e : s_.channels) {
            if (e.number == number) {
                tok_.Report("channel cannot be defined twice");
                return;
            }
        }
        if (s_.channels.size() >= kMaxChannels) {
            tok_.Report("tried to define too many channels");
            return;
        }
        // A new channel starts with its trigger OFF; the index saved next lets a following Trigger
        // statement set it.
        s_.channels.push_back({number, title, false});
        current_ = static_cast<int>(s_.channels.size()) - 1;
    }
    void Trigger(std::string_view w) {
        if (!tok_.Keyword(w)) return;
        // current_ is reset before use, so each Channel pairs with at most one Trigger; a second
        // Trigger in a row is reported as lacking its Channel.
        int current = current_;
        current_ = -1;
        if (current < 0) {
            // When Report returns true, reading goes on: the ON/OFF value is still consumed but
            // not stored, so parsing resumes at the next statement.
            if (!tok_.Report("missing Channel keyword before trigger")) return;
        }
        int32_t v = 0;
        if (tok_.ReadSwitch(&v, "Trigger must = {ON,OFF}") && current >= 0) {
            s_.channels[current].trigger = v != 0;
        }
    }
    void TriggerTypeStatement(std::string_view w) {
        if (!tok_.Keyword(w)) return;
        // The value is the next token; a word other than the three listed is reported and the type
        // stays as it was.
        tok_.Next();
        if (tok_.Is("NONE")) {
            s_.trigger_type = TriggerType::kNone;
        } else if (tok_.Is("THRESHOLD")) {
            s_.trigger_type = TriggerType::kThreshold;
        } else if (tok_.Is("DIGITALSIGNAL")) {
            s_.trigger_type = TriggerType::kDigitalSignal;
        } else {
            tok_.Report("TriggerType must = {NONE,THRESHOLD,DIGITALSIGNAL}");
        }
    }
    void TriggerFilesToSave(std::string_view w) {
        int32_t v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadSigned(&v, "illegal TriggerFilesToSave integer value"))
            return;
        // Zero and negative counts are rejected.
        if (v <= 0) {
            tok_.Report("TriggerFilesToSave must be > 0");
            return;
        }
        s_.trigger_files_to_save = v;
    }
    void TriggerThreshold(std::string_view w) {
        uint32_t v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadUnsigned(&v, "illegal TriggerThreshold integer value"))
            return;
        // Accepted range is 1 to kMaxAmplitude inclusive.
        if (v == 0 || v > kMaxAmplitude) {
            tok_.Report("TriggerThreshold must be > 0 and less than max amplitude 32768 (0x8000)");
            return;
        }
        s_.trigger_threshold = v;
    }
    void TriggerDigitalLine(std::string_view w) {
        if (tok_.Keyword(w)) tok_.Report("TriggerDigitalLine not supported for ZELKAN");
    }
    void ChBufPts(std::string_view w) {
        s_.lines.ch_buf_pts = tok_.line();
        uint32_t v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadUnsigned(&v, "illegal ChBufPts integer value")) return;
        // A value such as 2147483648 fits uint32_t but turns negative as int32_t and is rejected,
        // so the stored value lies between 1 and INT32_MAX.
        if (v == 0 || static_cast<int32_t>(v) < 0) {
            tok_.Report("ChBufPts must be > 0");
            return;
        }
        s_.ch_buf_pts = static_cast<int32_t>(v);
    }
    void OutputFileModeStatement(std::string_view w) {
        if (!tok_.Keyword(w)) return;
        tok_.Next();
        if (tok_.Is("NONE")) {
            s_.output_file_mode = OutputFileMode::kNone;
        } else if (tok_.Is("SINGLE")) {
            s_.output_file_mode = OutputFileMode::kSingle;
        } else if (tok_.Is("SEQUENTIAL")) {
            s_.output_file_mode = OutputFileMode::kSequential;
        } else if (tok_.Is("TIME")) {
            s_.output_file_mode = OutputFileMode::kTime;
        } else {
            tok_.Report("OutputFileMode must = {NONE,SINGLE,SEQUENTIAL,TIME}");
        }
    }
    void OutputSeqStart(std::string_view w) {
        uint32_t v = 0;
        // Any hex value is accepted; no range check is made.
        if (tok_.Keyword(w) && tok_.ReadHex(&v, "illegal OutputSeqStart hex value")) {
            s_.output_seq_start = v;
        }
    }
    void Blocks(std::string_view w) {
        s_.lines.blocks = tok_.line();
        uint32_t v = 0;
        if (!tok_.Keyword(w) || !tok_.ReadUnsigned(&v, "illegal Blocks integer value")) return;
        // A data file of no buffers could never be completed, and the header
        // would announce empty files.
        if (v == 0) {
            tok_.Report("Blocks must be > 0");
            return;
        }
        s_.blocks = v;
    }
    void DisplayData(std::string_view w) {
        Switch(w, &s_.display_data, "DataDisplay must = {ON,OFF}");
    }
    void DisplayInfo(std::string_view w) {
        Switch(w, &s_.display_info, "InfoDisplay must = {ON,OFF}");
    }
    // Settings of scope: one value token, ignored.
    void ScopeOnly(std::string_view w) {
        // Exactly one value token is consumed, so the value is not then taken for the start of an
        // unknown statement.
        if (tok_.Keyword(w)) tok_.Next();
    }
    // Ignored as well, but kept so that a directory rondel does not write to
    // can be pointed out.
    void OutputDirectory(std::string_view w) {
        s_.lines.output_directory = tok_.line();
        if (!tok_.Keyword(w)) return;
        tok_.Next();
        // The token's text is kept as written; nothing here checks it.
        s_.output_directory = tok_.text();
    }

    // Read scans this table in order and stops at the first match; several spellings map to one
    // handler.
    static constexpr Entry kTable[] = {
        {"TalvorBaseio", &StatementReader::TalvorBaseio},
        {"SystemStatus", &StatementReader::SystemStatus},
        {"KeypressToRun", &StatementReader::KeypressToRun},
        {"ExitOnError", &StatementReader::ExitOnError},
        {"SamplingRate", &StatementReader::SamplingRate},
        {"Gain", &StatementReader::Gain},
        {"Normalize", &StatementReader::Normalize},
        {"FilterCoeff", &StatementReader::FilterCoeff},
        {"FilterScale", &StatementReader::FilterScale},
        {"Channel", &StatementReader::Channel},
        {"Trigger", &StatementReader::Trigger},
        {"TriggerType", &StatementReader::TriggerTypeStatement},
        {"TriggerFilesToSave", &StatementReader::TriggerFilesToSave},
        {"TriggerThreshold", &StatementReader::TriggerThreshold},
        {"TriggerDigitalLine", &StatementReader::TriggerDigitalLine},
        {"ChBufPts", &StatementReader::ChBufPts},
        {"OutputFileMode", &StatementReader::OutputFileModeStatement},
        {"OutputSeqStart", &StatementReader::OutputSeqStart},
        {"OutputBlocks", &StatementReader::Blocks},
        {"Blocks", &StatementReader::Blocks},
        {"DisplayData", &StatementReader::DisplayData},
        {"DataDisplay", &StatementReader::DisplayData},
        {"DisplayInfo", &StatementReader::DisplayInfo},
        {"InfoDisplay", &StatementReader::DisplayInfo},
        {"Title", &StatementReader::ScopeOnly},
        {"ForbidMultiple", &StatementReader::ScopeOnly},
        {"Interactive", &StatementReader::ScopeOnly},
        {"JP60Setting", &StatementReader::ScopeOnly},
        {"Overflow", &StatementReader::ScopeOnly},
        {"OutputDirectory", &StatementReader::OutputDirectory},
        {"DisplayColor", &StatementReader::ScopeOnly},
        {"DisplayNbits", &StatementReader::ScopeOnly},
        {"DisplayAutoDC", &StatementReader::ScopeOnly},
        {"DisplayClipping", &StatementReader::ScopeOnly},
        {"DisplayFirstSample", &StatementReader::ScopeOnly},
        {"DisplayFirstTrace", &StatementReader::ScopeOnly},
        {"DisplayNtraces", &StatementReader::ScopeOnly},
    };

    Tokenizer& tok_;
    Settings& s_;
    // Marks whether a Channel statement was met yet, so that only the first one clears the list.
    bool channel_seen_ = false;
    int current_ = -1;  // list index of the channel a Trigger statement belongs to
};

// The Part's message with the token that starts no statement, shown so
// that bytes that are not text stay readable.
std::string UnknownStatement(const Tokenizer& tok) {
    std::string shown;
    for (const unsigned char c : tok.text()) {
        // Printable ASCII from 0x20 to 0x7E is kept; any other byte is shown as \xHH, so a tab
        // appears as \x09.
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            // The high and low four bits pick the two hex digits, so byte 0xC3 is shown as \xC3.
            shown += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
        }
    }
    std::string message = "unknown rondel.ini syntax: \"" + shown + "\" ";
    message +=
        tok.kind() == TokenKind::kName ? "is not a rondel keyword" : "does not start a statement";
    return message;
}

}  // namespace

// Returns the same words OutputFileModeStatement accepts, so the report's echo reads back as a
// valid statement; "UNKNOWN" comes only for a value outside the four enumerators.
const char* ModeName(OutputFileMode mode) {
    switch (mode) {
        case OutputFileMode::kNone:
            return "NONE";
        case OutputFileMode::kSingle:
            return "SINGLE";
        case OutputFileMode::kSequential:
            return "SEQUENTIAL";
        case OutputFileMode::kTime:
            return "TIME";
    }
    return "UNKNOWN";
}

// Returns the words TriggerTypeStatement accepts; "UNKNOWN" comes only for a value outside the
// three enumerators.
const char* TriggerName(TriggerType type) {
    switch (type) {
        case TriggerType::kNone:
            return "NONE";
        case TriggerType::kThreshold:
            return "THRESHOLD";
        case TriggerType::kDigitalSignal:
            return "DIGITALSIGNAL";
    }
    return "UNKNOWN";
}

bool ReadSettings(settings::Tokenizer& tok, Settings* s) {
    StatementReader reader(tok, *s);
    // abandoned is checked before every statement, so whether reading goes on after a reported
    // error depends on the tokenizer.
    while (!tok.abandoned()) {
        tok.Next();
        if (tok.AtEnd()) break;
        if (!reader.Read()) tok.Report(UnknownStatement(tok));
    }
    // An abandoned read fails even when every statement before it was valid.
    if (tok.abandoned()) return false;
    // Checked only once the whole file has been read, so the error is reported at the tokenizer's
    // last line.
    if (s->channels.empty()) {
        tok.Report("at least one CHANNEL keyword is required");
        return false;
    }
    return true;
}

}  // namespace talvor::rondel
