// The ".dsl" listing: every word of the KV image with its address and the
// text the instruction decoder gives for it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvor::assembler {

// `image_words` runs from the magic to the terminator's count.
std::string ListingText(std::span<const uint32_t> image_words, std::string_view input_as_typed);

}  // namespace talvor::assembler
