#pragma once
// The command line every hand-written benchmark shares: --help, and
// positive whole-number options checked before any work starts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace talvor::bench {

// Parses a whole number in [1, max]; false for anything else.
inline bool ParseCount(const char* text, long max, long* out) {
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > max) return false;
    *out = value;
    return true;
}

// Says what was wrong in one line, with a hint to --help; returns the
// exit status for a bad command line.
inline int BadCommandLine(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s (try %s --help)\n", program, what.c_str(), program);
    return 1;
}

inline bool IsHelp(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

}  // namespace talvor::bench
