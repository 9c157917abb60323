// libFuzzer target for the instruction decoder: every 4 input bytes are one
// word (little-endian). Each line must fit the limit, contain no "??" or "%",
// be the same from both entry points and stay within the caller's buffer.
// Built only with clang (see boardlib/decoder/CMakeLists.txt):
//   cmake -S . -B build-clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang
//   cmake --build build-clang --target talvor_decode_fuzz
//   build-clang/bin/talvor_decode_fuzz -max_total_time=60
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "decoder/decode.h"
#include "talvor.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckWord(uint32_t word) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    TALVOR_Decode(word, buffer);
    const std::size_t length = std::strlen(buffer);
    Check(length <= talvor::decoder::kMaxLineLength);
    for (std::size_t i = length + 1; i < sizeof buffer; ++i) Check(buffer[i] == '#');
    Check(std::strstr(buffer, "??") == nullptr);
    Check(std::strchr(buffer, '%') == nullptr);
    Check(talvor::decoder::Decode(word) == buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        CheckWord(static_cast<uint32_t>(data[i]) | static_cast<uint32_t>(data[i + 1]) << 8 |
                  static_cast<uint32_t>(data[i + 2]) << 16 |
                  static_cast<uint32_t>(data[i + 3]) << 24);
    }
    return 0;
}
