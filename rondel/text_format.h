#pragma once
// printf-style formatting into std::string, and trailing-blank removal for
// the text files rondel writes.

#include <string>

namespace talvor::rondel {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Removes blanks and tabs before every line end and at the very end.
std::string TrimLineEnds(const std::string& text);

}  // namespace talvor::rondel
