// The ".dsl" listing: every word of the KV image with its address and the
// text the instruction decoder gives for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/output_buffer.h"

namespace talvor::assembler {

// The source beside the image, for a listing that shows each source line
// above the words it produced.
struct ListingSource {
    std::vector<std::string> lines;   // line 1 first
    std::span<const Origin> origins;  // image offsets and the lines that made them
};

// `image_words` runs from the magic to the terminator's count. With
// `source`, a line "        line N: text" comes before the first word of
// each run of words that line N produced.
std::string ListingText(std::span<const uint32_t> image_words, std::string_view input_as_typed,
                        const ListingSource* source = nullptr);

}  // namespace talvor::assembler
