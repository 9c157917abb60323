#include "line.h"

#include <cstring>

namespace talvor::decoder::detail {

char* Scratch::Reserve(std::size_t size) {
    if (size > sizeof(pool_) - used_) return nullptr;
    char* start = pool_ + used_;
    used_ += size;
    return start;
}

Name Scratch::Hex(uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char* out = Reserve(static_cast<std::size_t>(digits) + 3);
    if (out == nullptr) return kInvalid;
    out[0] = '0';
    out[1] = 'x';
    for (int i = digits - 1; i >= 0; --i) {
        out[2 + i] = kDigits[value & 0xF];
        value >>= 4;
    }
    out[2 + digits] = '\0';
    return out;
}

Name Scratch::Concat(std::initializer_list<Name> parts) {
    std::size_t size = 1;
    for (Name part : parts) {
        if (IsInvalid(part)) return kInvalid;
        size += std::strlen(part);
    }
    char* out = Reserve(size);
    if (out == nullptr) return kInvalid;
    char* end = out;
    for (Name part : parts) {
        const std::size_t n = std::strlen(part);
        std::memcpy(end, part, n);
        end += n;
    }
    *end = '\0';
    return out;
}

void Fill(Line& line, const char* pattern, std::initializer_list<Name> operands) {
    const Name* next = operands.begin();
    std::size_t length = 0;
    auto fail = [&line] {
        line.text[0] = '\0';
        line.length = 0;
    };
    for (const char* p = pattern; *p != '\0'; ++p) {
        const char* piece = p;
        std::size_t piece_length = 1;
        if (*p == '%') {
            if (next == operands.end() || IsInvalid(*next)) return fail();
            piece = *next++;
            piece_length = std::strlen(piece);
        }
        if (piece_length >= kLineCapacity - length) return fail();
        std::memcpy(line.text + length, piece, piece_length);
        length += piece_length;
    }
    line.text[length] = '\0';
    line.length = length;
}

}  // namespace talvor::decoder::detail
