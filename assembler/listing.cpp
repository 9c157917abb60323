#include "assembler/listing.h"

#include <cstdio>

#include "boardlib/formats/kv_formats.h"
#include "talvor.h"

namespace talvor::assembler {

std::string ListingText(std::span<const uint32_t> image_words, std::string_view input_as_typed) {
    std::string text = "Listing file from " + formats::source_name(input_as_typed) + "\n\n";
    char line[160];
    // Skip the magic; walk the records until the terminator's address.
    std::size_t i = 1;
    while (i + 1 < image_words.size() && image_words[i] != formats::kKvEndAddress) {
        const uint32_t address = image_words[i];
        const uint32_t count = image_words[i + 1];
        i += 2;
        std::snprintf(line, sizeof line, " Record at %06lX, nbytes = 0x%08lX\n\n",
                      static_cast<unsigned long>(address), static_cast<unsigned long>(count));
        text += line;
        const std::size_t words = count / 4;
        for (std::size_t w = 0; w < words && i < image_words.size(); ++w, ++i) {
            char decoded[80] = {};
            TALVOR_Decode(image_words[i], decoded);
            std::snprintf(line, sizeof line, "  %06lX:[%08lX] %s\n",
                          static_cast<unsigned long>(address + 4 * w),
                          static_cast<unsigned long>(image_words[i]), decoded);
            text += line;
        }
        text += "\n";
    }
    return text;
}

}  // namespace talvor::assembler
