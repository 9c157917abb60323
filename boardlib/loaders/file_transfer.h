// What the two file loaders share: little-endian fields and moving a run of
// file bytes into DSP memory in pieces.
#ifndef TALVOR_BOARDLIB_LOADERS_FILE_TRANSFER_H
#define TALVOR_BOARDLIB_LOADERS_FILE_TRANSFER_H

#include <cstdint>
#include <cstdio>

namespace talvor::loaders {

// Largest transfer the file loaders hand to TALVOR_Put at once.
inline constexpr uint32_t kPieceBytes = 2048;

uint32_t le32(const unsigned char* p);

// Reads a little-endian 32-bit word; false at end of file.
bool read_le32(std::FILE* file, uint32_t* value);

// Copies count bytes from the file's current position to DSP memory at
// address, in pieces of at most kPieceBytes. When the file ends first, the
// bytes that were read are written and the result is false.
bool copy_to_dsp(std::FILE* file, uint32_t address, uint32_t count);

}  // namespace talvor::loaders

#endif
