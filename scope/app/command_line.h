#pragma once
// scope's command line: nothing, a settings file name, or a request for the
// usage text.

#include <string>
#include <vector>

namespace talvor::scope {

inline constexpr char kUsageText[] =
    "Scope can be started with zero or one arguments.\n"
    "If one argument is provided, it must be the name\n"
    "of a valid initialization file.  If no arguments\n"
    "are given, the program will use default values\n"
    "for the option settings.\n";

struct CommandLine {
    enum Kind { kDefaults, kSettingsFile, kUsage } kind = kDefaults;
    std::string settings_file;
};

// `arguments` excludes the program name. "/?", "?", "-h", "--help" and more
// than one argument ask for the usage text.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace talvor::scope
