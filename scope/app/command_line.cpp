/*
 * Turns the arguments after the program name into defaults, a settings file name trimmed of spaces
 * and tabs, or the usage request.
 */
#include "scope/app/command_line.h"

namespace talvor::scope {
namespace {

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return {};
    // A second argument means usage, whatever the first one is.
    if (arguments.size() > 1) return {CommandLine::kUsage, {}};
    const std::string name = Trim(arguments[0]);
    // An argument of only blanks counts as none.
    if (name.empty()) return {};
    if (name == "/?" || name == "?" || name == "-h" || name == "--help") {
        return {CommandLine::kUsage, {}};
    }
    return {CommandLine::kSettingsFile, name};
}

}  // namespace talvor::scope
