// The C entry of the decoder, exported by the board access library.
#include "decoder/decode.h"
#include "talvor.h"

extern "C" __attribute__((visibility("default"))) char* TALVOR_Decode(uint32_t word, char* buffer) {
    // A null buffer has nowhere to receive the line; nothing is written.
    if (buffer == nullptr) return nullptr;
    talvor::decoder::DecodeInto(word, buffer);
    return buffer;
}
