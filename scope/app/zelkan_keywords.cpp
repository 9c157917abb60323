// The ZELKAN board's settings keywords and its section of the settings file.
#include "rondel/text_format.h"
#include "scope/app/zelkan_scope_app.h"
#include "zelkan.h"

namespace talvor::scope {

using rondel::Format;
using settings::Tokenizer;

// Draws the twelve low bits, bit 0 first: `I` for a set bit and `:` for a clear one, inside a `;`
// comment. For example, 0x005 gives "; 1 I:I::::::::: JP60".
std::string Jp60Picture(int32_t jp60_setting) {
    std::string picture = "; 1 ";
    for (int bit = 0; bit < 12; ++bit) picture += (jp60_setting >> bit) & 1 ? 'I' : ':';
    return picture + " JP60";
}

bool ZelkanScopeApp::ParseKeyword(Tokenizer& tok) {
    // General keywords are tried first. Only what they do not claim is matched here, and false
    // reports the token as unknown.
    if (ScopeApp::ParseKeyword(tok)) return true;
    ZelkanSettings& b = board_;
    // Both helpers assume the token already equals `word`, and each changes its target only on a
    // good read.
    const auto read_switch = [&](const char* word, int32_t* target, const char* message) {
        int32_t v = 0;
        if (tok.Keyword(word) && tok.ReadSwitch(&v, message)) *target = v;
    };
    const auto read_unit = [&](const char* word, float* target, const char* message,
                               const char* range) {
        double v = 0;
        if (!tok.Keyword(word) || !tok.ReadReal(&v, message)) return;
        // A value outside 0..1, such as 1.5, is reported and the old value is kept.
        if (v < 0.0 || v > 1.0) {
            tok.Report(range);
            return;
        }
        *target = static_cast<float>(v);
    };
    if (tok.Is("TalvorBaseio")) {
        uint32_t v = 0;
        if (tok.Keyword("TalvorBaseio") && tok.ReadHex(&v, "illegal TalvorBaseio hex value")) {
            // A hex value of 0x80000000 or more turns negative as int32_t and is refused.
            if (static_cast<int32_t>(v) < 0) {
                tok.Report("TalvorBaseio must be > 0x0");
            } else {
                b.talvor_baseio = static_cast<int32_t>(v);
            }
        }
    } else if (tok.Is("JP60Setting")) {
        uint32_t v = 0;
        if (tok.Keyword("JP60Setting") && tok.ReadHex(&v, "illegal JP60Setting integer value")) {
            // Jumper values below kDefaultJp60 are refused, and the old setting is kept.
            if (static_cast<int32_t>(v) < kDefaultJp60) {
                tok.Report(Format("JP60Setting must be > %d", kDefaultJp60 - 1));
            } else {
                b.jp60_setting = static_cast<int32_t>(v);
                ComputeTimingRate();
                // The file states the rate before the jumper: keep that rate
                // under the new timing rather than the count of the old one.
                ComputeNCount();
            }
        }
    } else if (tok.Is("Overflow")) {
        read_switch("Overflow", &b.overflow, "Overflow must = {ON,OFF}");
    } else if (tok.Is("Normalize")) {
        read_switch("Normalize", &b.normalize, "Normalize must = {ON,OFF}");
    } else if (tok.Is("FilterCoeff")) {
        read_unit("FilterCoeff", &b.filter_coeff, "FilterCoeff must = float",
                  "FilterCoeff must be in the range [0,1]");
    } else if (tok.Is("FilterScale")) {
        read_unit("FilterScale", &b.filter_scale, "FilterScale must = float",
                  "FilterScale must be in the range [0,1]");
    } else if (tok.Is("ChBufPts")) {
        uint32_t v = 0;
        if (tok.Keyword("ChBufPts") && tok.ReadUnsigned(&v, "illegal ChBufPts integer value")) {
            // Zero is refused, and so are values of 0x80000000 and more, which turn negative as
            // int32_t.
            if (v == 0 || static_cast<int32_t>(v) < 0) {
                tok.Report("ChBufPts must be > 0");
            } else {
                settings_.ch_buf_pts = static_cast<int32_t>(v);
            }
        }
    } else if (tok.Is("SamplingRate")) {
        double v = 0;
        if (tok.Keyword("SamplingRate") && tok.ReadReal(&v, "SamplingRate must = float")) {
            // Here the rate is checked only against the board's whole aggregate rate.
            // ValidateSettings later clamps it to the per-channel maximum.
            const float lowest = max_aggregate_rate_ / 100000.0f;
            if (v < lowest || v > max_aggregate_rate_) {
                tok.Report(Format("SamplingRate must be %8.2f to %8.2f Hz",
                                  static_cast<double>(lowest),
                                  static_cast<double>(max_aggregate_rate_)));
            } else {
                settings_.sampling_rate = static_cast<float>(v);
                // ComputeNCount turns the rate into a counter value and back. rate_read_ notes
                // that the file gave a rate, and ClearChannels resets it.
                ComputeNCount();
                rate_read_ = true;
            }
        }
    } else if (tok.Is("Gain")) {
        int32_t v = 0;
        if (tok.Keyword("Gain") && tok.ReadSigned(&v, "illegal Gain integer value")) {
            // Any value other than 1 is reported, and gain_index is set to 0 either way.
            if (v != 1) tok.Report("Gain must = 1");
            settings_.gain_index = 0;
        }
    } else {
        return false;
    }
    return true;
}

// Appends the board section after the general one, in forms this ParseKeyword reads back. The
// jumper line carries its bit picture as a trailing comment.
void ZelkanScopeApp::WriteSettings(std::string& out) const {
    ScopeApp::WriteSettings(out);
    const ZelkanSettings& b = board_;
    out += Format("        TalvorBaseio = 0x%03X\n", b.talvor_baseio);
    out += Format("         JP60Setting = 0x%03X     %s\n", b.jp60_setting,
                  Jp60Picture(b.jp60_setting).c_str());
    out += "\n";
    out += Format("            Overflow = %s\n", OnOff(b.overflow));
    out += Format("           Normalize = %s\n", OnOff(b.normalize));
    out += Format("         FilterCoeff = %5.3f\n", static_cast<double>(b.filter_coeff));
    out += Format("         FilterScale = %5.3f\n", static_cast<double>(b.filter_scale));
    out += Format("            ChBufPts = %d\n", settings_.ch_buf_pts);
    out += "\n";
}

}  // namespace talvor::scope
