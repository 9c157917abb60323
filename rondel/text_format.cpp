/*
 * Format renders printf-style arguments into a std::string in two passes, one to measure and one
 * to write. TrimLineEnds copies text line by line, dropping blanks and tabs before each newline
 * and at the very end.
 */
#include "rondel/text_format.h"

#include <cstdarg>
#include <cstdio>

namespace talvor::rondel {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // A va_list can be used only once, so the measuring pass gets a copy and args stays fresh for
    // the writing pass.
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    // A size of 0 or a negative error both give an empty string.
    if (size > 0) {
        // One extra byte for the terminator vsnprintf writes: "%d" with 42 measures 2, writes into
        // 3 bytes, then is cut back to 2.
        out.resize(static_cast<size_t>(size) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(size));
    }
    va_end(args);
    return out;
}

std::string TrimLineEnds(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // <= lets a text ending in a newline run once more on the empty tail, so "a \n" becomes "a\n".
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        const bool has_newline = end != std::string::npos;
        if (!has_newline) end = text.size();
        size_t last = end;
        while (last > start && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
        out.append(text, start, last - start);
        if (!has_newline) break;
        out.push_back('\n');
        start = end + 1;
    }
    return out;
}

}  // namespace talvor::rondel
