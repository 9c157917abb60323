/*
 * Builds one decoded line from operand texts. Scratch hands out pieces of its fixed 512-byte pool:
 * Hex and Concat write NUL-terminated names there, and return kInvalid when the pool is full or a
 * part is invalid. Fill copies a pattern into a Line, putting the next name in place of each '%'.
 * Names point into the Scratch's own pool, so they last only as long as that Scratch.
 */
#include "line.h"

namespace talvor::decoder::detail {
namespace {

void Clear(Line& line) {
    line.text[0] = '\0';
    line.length = 0;
}

}  // namespace

char* Scratch::Reserve(std::size_t size) {
    // Written as a subtraction from the pool size so the check cannot overflow; used_ never passes
    // the pool size.
    if (size > sizeof(pool_) - used_) return nullptr;
    char* start = pool_ + used_;
    used_ += size;
    return start;
}

Name Scratch::Hex(uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Room for "0x", the digits and the NUL, e.g. 7 bytes for 4 digits. Bits above `digits` are
    // dropped: Hex(0x12345, 4) gives "0x2345".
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
    // Bytes are written at pool_ + used_ but used_ moves only on success, so a failed join leaves
    // its bytes free for reuse.
    if (used_ >= sizeof(pool_)) return kInvalid;
    char* const out = pool_ + used_;
    char* const limit = pool_ + sizeof(pool_) - 1;
    char* end = out;
    for (Name part : parts) {
        if (IsInvalid(part)) return kInvalid;
        for (const char* c = part; *c != '\0'; ++c) {
            // limit keeps the last pool byte for the NUL.
            if (end == limit) return kInvalid;
            *end++ = *c;
        }
    }
    *end++ = '\0';
    used_ = static_cast<std::size_t>(end - pool_);
    return out;
}

void Fill(Line& line, const char* pattern, std::initializer_list<Name> operands) {
    const Name* next = operands.begin();
    char* const limit = line.text + kLineCapacity - 1;
    char* end = line.text;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p != '%') {
            if (end == limit) return Clear(line);
            *end++ = *p;
            continue;
        }
        // Too few operands empties the line; operands left over are ignored.
        if (next == operands.end() || IsInvalid(*next)) return Clear(line);
        for (const char* c = *next++; *c != '\0'; ++c) {
            if (end == limit) return Clear(line);
            *end++ = *c;
        }
    }
    *end = '\0';
    // The length excludes the NUL; any line that would pass 127 characters has been cleared
    // instead.
    line.length = static_cast<std::size_t>(end - line.text);
}

}  // namespace talvor::decoder::detail
