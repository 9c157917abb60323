/*
 * Prints the listing: each word is decoded into a kLineBufferSize stack buffer and written with a
 * 6-digit address and an 8-digit word, and a record's words get addresses 4 bytes apart from its
 * start.
 */
#include "listing.h"

#include "decoder/decode.h"

namespace talvor::dis {

void WriteWordLine(std::FILE* out, uint32_t address, uint32_t word) {
    char text[decoder::kLineBufferSize];
    decoder::DecodeInto(word, text);
    std::fprintf(out, "  %06X:[%08X] %s\n", static_cast<unsigned>(address),
                 static_cast<unsigned>(word), text);
}

void WriteRecord(std::FILE* out, const KvRecord& record) {
    std::fprintf(out, " Record at %06X, nbytes = 0x%08X\n\n", static_cast<unsigned>(record.address),
                 static_cast<unsigned>(record.byte_count));
    uint32_t address = record.address;
    for (uint32_t word : record.words) {
        WriteWordLine(out, address, word);
        address += 4;
    }
    std::fprintf(out, "\n");
}

}  // namespace talvor::dis
