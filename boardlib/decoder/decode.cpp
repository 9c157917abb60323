// Dispatch on the group, and the C++ entry points.
#include "decoder/decode.h"

#include <cstring>

#include "decode_line.h"
#include "format_decoders.h"
#include "isa/formats.h"

namespace talvor::decoder {
namespace detail {

// Clears the line first, so a word of no format, or a decoder that returns without filling, yields
// the empty text; the Scratch is local, so texts built for one word do not outlive this call.
void DecodeLine(uint32_t word, Line& line) {
    Scratch scratch;
    line.text[0] = '\0';
    line.length = 0;
    // The format is chosen from the word alone; each decoder then reads its own fields.
    switch (isa::FormatOf(word)) {
        case isa::Format::kNone:
            return;
        case isa::Format::kBranch:
            return DecodeBranch(word, scratch, line);
        case isa::Format::kDecrementBranch:
            return DecodeDecrementBranch(word, scratch, line);
        case isa::Format::kCall16:
            return DecodeCall16(word, scratch, line);
        case isa::Format::kLoad16:
            return DecodeLoad16(word, scratch, line);
        case isa::Format::kCauArithmetic:
            return DecodeCauArithmetic(word, scratch, line);
        case isa::Format::kCauLoadStore:
            return DecodeCauLoadStore(word, scratch, line);
        case isa::Format::kDauA:
            return DecodeDauA(word, scratch, line);
        case isa::Format::kDauD:
            return DecodeDauD(word, scratch, line);
        case isa::Format::kDauB:
            return DecodeDauB(word, scratch, line);
        case isa::Format::kDauC:
            return DecodeDauC(word, scratch, line);
        case isa::Format::kDauSpecial:
            return DecodeDauSpecial(word, scratch, line);
        case isa::Format::kDoLoop:
            return DecodeDoLoop(word, scratch, line);
        case isa::Format::kAddImmediate24:
            return DecodeAddImmediate24(word, scratch, line);
        case isa::Format::kGoto24:
            return DecodeGoto24(word, scratch, line);
        case isa::Format::kLoad24:
            return DecodeLoad24(word, scratch, line);
        case isa::Format::kCall24:
            return DecodeCall24(word, scratch, line);
    }
}

}  // namespace detail

// out must have room for kMaxLineLength characters plus the terminator; the result is the length
// written, terminator excluded.
std::size_t DecodeInto(uint32_t word, char* out) {
    detail::Line line;
    detail::DecodeLine(word, line);
    // Every template fits the limit; the cut only guards the caller's buffer.
    const std::size_t length = line.length < kMaxLineLength ? line.length : kMaxLineLength;
    std::memcpy(out, line.text, length);
    out[length] = '\0';
    return length;
}

// Unlike DecodeInto there is no cut: the string holds all line.length characters.
std::string Decode(uint32_t word) {
    detail::Line line;
    detail::DecodeLine(word, line);
    return std::string(line.text, line.length);
}

}  // namespace talvor::decoder
