/*
 * Renders an assembled image as listing text. It skips the magic word, then walks the records up
 * to the terminator's address, printing each record's address and byte count. For each word it
 * prints the address, the hex value and the decoded instruction. When a ListingSource is given,
 * LineFinder maps each word's image offset to a source line, and that line is printed once, before
 * the first word it produced.
 */
#include "assembler/listing.h"

#include <cstdio>
#include <optional>

#include "boardlib/formats/kv_formats.h"
#include "talvor.h"

namespace talvor::assembler {

namespace {

// The line that produced each word, walked in image order.
class LineFinder {
  public:
    explicit LineFinder(const ListingSource& source) : source_(source) {}

    // The line of the word at image offset `offset` (0 when unknown).
    int LineAt(std::size_t offset) {
        const std::span<const Origin> origins = source_.origins;
        while (next_ < origins.size() && origins[next_].offset <= offset) ++next_;
        // Gives the line of the last origin at or before the offset; with origins at offsets 0 and
        // 8, offset 4 maps to the first origin's line.
        return next_ == 0 ? 0 : origins[next_ - 1].line;
    }

    std::string LineText(int line) const {
        std::string text = "        line " + std::to_string(line) + ": ";
        if (line >= 1 && static_cast<std::size_t>(line) <= source_.lines.size()) {
            text += source_.lines[static_cast<std::size_t>(line) - 1];
        }
        return text + "\n";
    }

  private:
    const ListingSource& source_;
    std::size_t next_ = 0;
};

}  // namespace

std::string ListingText(std::span<const uint32_t> image_words, std::string_view input_as_typed,
                        const ListingSource* source) {
    std::optional<LineFinder> finder;
    if (source != nullptr) finder.emplace(*source);
    int shown_line = 0;
    std::string text = "Listing file from " + formats::source_name(input_as_typed) + "\n\n";
    char line[160];
    // Skip the magic; walk the records until the terminator's address.
    std::size_t i = 1;
    // The bound on i + 1 ensures that both the address and the count of a record header exist.
    while (i + 1 < image_words.size() && image_words[i] != formats::kKvEndAddress) {
        const uint32_t address = image_words[i];
        const uint32_t count = image_words[i + 1];
        i += 2;
        std::snprintf(line, sizeof line, " Record at %06lX, nbytes = 0x%08lX\n\n",
                      static_cast<unsigned long>(address), static_cast<unsigned long>(count));
        text += line;
        // The count is in bytes, four to a word, so leftover bytes are not listed; the inner bound
        // also stops at the end of the image.
        const std::size_t words = count / 4;
        for (std::size_t w = 0; w < words && i < image_words.size(); ++w, ++i) {
            if (finder) {
                // 4 * i is the word's byte offset in the whole image, counting the magic and
                // record headers, which is the offset LineAt compares against the origins.
                const int line = finder->LineAt(4 * i);
                if (line != 0 && line != shown_line) text += finder->LineText(line);
                // Recording 0 as well means a line shown before a gap of unknown lines is shown
                // again when it recurs.
                shown_line = line;
            }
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
