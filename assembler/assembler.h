// quillon as a library: one run assembles one source into a KV image and the
// global symbols, and writes the requested files. All messages go to the
// console stream given; nothing is thrown to the caller.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string_view>
#include <vector>

#include "assembler/options.h"
#include "assembler/output_buffer.h"
#include "boardlib/formats/kv_formats.h"

namespace talvor::assembler {

struct Assembly {
    bool ok = false;                       // false: a diagnostic ended the run
    std::vector<uint32_t> image_words;     // magic .. terminator (final pass)
    std::vector<formats::Symbol> symbols;  // global symbols in table order
    std::vector<Origin> origins;           // image offsets and their source lines
    int errors = 0;                        // errors reported
};

// Runs the passes over `source` (which must be seekable: pass 2 rereads it).
// Prints "\n", the pass lines and any diagnostics, but writes no files.
// Editor-style diagnostics ("/e") go to `errors` (the console when null).
Assembly Assemble(const Options& options, std::istream& source, std::ostream& console,
                  std::ostream* errors = nullptr);

// The whole program: arguments after the program name, the console for the
// program's messages and the error stream for editor-style diagnostics.
// Returns the exit status.
int RunQuillon(std::span<const std::string_view> args, std::ostream& console, std::ostream& errors);

}  // namespace talvor::assembler
