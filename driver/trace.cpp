/*
 * Writes trace text to standard error only when the Trace was built enabled; printf formats into a
 * 256-byte buffer, cutting longer text, then passes it to print, which ends the line.
 */
#include "driver/trace.h"

#include <cstdarg>
#include <cstdio>

namespace talvor::driver {

void Trace::print(std::string_view text) const {
    if (!enabled_) return;
    std::fwrite(text.data(), 1, text.size(), stderr);
    if (text.empty() || text.back() != '\n') std::fputc('\n', stderr);
}

void Trace::printf(const char* format, ...) const {
    if (!enabled_) return;
    char text[256];  // the size of the driver's trace text
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    print(text);
}

}  // namespace talvor::driver
