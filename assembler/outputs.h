// The files one run writes, in their order: ".dsh" (with "/h") or ".dso",
// then ".dsl", ".dss", ".dsa", ".dsc" as requested. The layouts come from
// the formats library; the listing from ListingText.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "assembler/options.h"
#include "assembler/output_buffer.h"
#include "boardlib/formats/kv_formats.h"

namespace talvor::assembler {

struct OutputFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// With "-o DIR" the files go to DIR, named after the source's file name;
// with "--source-listing" the listing shows the source lines (read again
// from the input file) at the words that `origins` attributes to them.
std::vector<OutputFile> BuildOutputs(const Options& options, std::span<const uint32_t> image_words,
                                     std::span<const formats::Symbol> symbols,
                                     std::span<const Origin> origins = {});

// Where an output with `extension` goes.
std::string OutputName(const Options& options, std::string_view extension);

// Announces ("\t\t writing %s\n") and writes each file. When one cannot be
// written, removes the files this call wrote (and the failing one, if this
// call created it) and returns the message; nullopt on success.
std::optional<std::string> WriteOutputs(std::span<const OutputFile> files, std::ostream& console);

}  // namespace talvor::assembler
