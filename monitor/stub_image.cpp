/*
 * Keeps the breakpoint stub's words in a constant array and hands out its address and its size in
 * bytes.
 */
#include "monitor/stub_image.h"

namespace talvor::monitor {
namespace {

constexpr uint32_t kStubWords[] = {
#include "stub_words.inc"
};

}  // namespace

const uint32_t* stub_image() {
    return kStubWords;
}
size_t stub_image_bytes() {
    return sizeof kStubWords;
}

}  // namespace talvor::monitor
