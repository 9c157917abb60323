/*
 * Implements the helpers both file loaders share: le32 builds a word from four bytes, read_le32
 * takes one word from a file, and copy_to_dsp streams a run of file bytes to the board through
 * TALVOR_Put.
 */
#include "boardlib/loaders/file_transfer.h"

#include <algorithm>

#include "talvor.h"

namespace talvor::loaders {

uint32_t le32(const unsigned char* p) {
    // Byte 0 is least significant: bytes 78 56 34 12 give 0x12345678.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool read_le32(std::FILE* file, uint32_t* value) {
    unsigned char bytes[4];
    if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return false;
    *value = le32(bytes);
    return true;
}

bool copy_to_dsp(std::FILE* file, uint32_t address, uint32_t count) {
    unsigned char piece[kPieceBytes];
    while (count != 0) {
        const uint32_t wanted = std::min(count, kPieceBytes);
        const std::size_t got = std::fread(piece, 1, wanted, file);
        // Only bytes that came from the file go to the board.
        if (got != 0) TALVOR_Put(piece, address, static_cast<int>(got));
        // A short read ends the copy only after its bytes were written: 3000 wanted with 2500 left
        // writes 2048, then 452, and returns false.
        if (got != wanted) return false;
        address += wanted;
        count -= wanted;
    }
    return true;
}

}  // namespace talvor::loaders
