#include "mathlib/dsp_call.h"

#include <bit>
#include <vector>

#include "calvix.h"
#include "mathlib/math_image.h"
#include "talvor.h"

namespace talvor::calvix {
namespace {

// What a register read returns when its request fails.
constexpr int kFailedRead = -1;

struct LibraryState {
    bool loaded = false;
    uint32_t work_base = kWorkAreaBase;
    uint32_t work_next = kWorkAreaBase;
    std::chrono::milliseconds limit{CALVIX_TIME_LIMIT_MS};
};

LibraryState& state() {
    static LibraryState library;
    return library;
}

}  // namespace

bool Init() {
    LibraryState& s = state();
    if (!s.loaded) {
        TALVOR_SelectCpu(0);
        if (TALVOR_Init() == 0) return false;
        if (TALVOR_KvHexLoad(MathImage().data()) == 0) return false;
        s.loaded = true;
        s.work_base = kWorkAreaBase;
    }
    s.work_next = s.work_base;
    return true;
}

uint32_t Place(const void* host, uint32_t bytes) {
    LibraryState& s = state();
    const uint32_t address = s.work_next;
    s.work_next += bytes;
    if (host != nullptr && bytes > 0) TALVOR_Put(host, address, static_cast<int>(bytes));
    return address;
}

int CopyBack(void* host, uint32_t dsp_address, uint32_t bytes) {
    if (host == nullptr) return 1;
    if (bytes == 0) return 1;
    return TALVOR_Get(dsp_address, host, static_cast<int>(bytes));
}

int Call(std::initializer_list<uint32_t> block) {
    const std::vector<uint32_t> words(block);
    TALVOR_Put(words.data(), kParameterBlock, static_cast<int>(words.size() * 4));
    TALVOR_SetPir(0);
    TALVOR_Go();
    // The poll is bounded: a DSP that never finishes is halted instead of
    // holding the caller for ever.
    const auto deadline = std::chrono::steady_clock::now() + state().limit;
    bool finished = false;
    for (unsigned polls = 0;; ++polls) {
        const int pir = TALVOR_Pir();
        // A failed read gives -1: the channel is gone, not the routine done.
        if (pir == kFailedRead) break;
        if (pir != 0) {
            finished = true;
            break;
        }
        if (polls % 64 == 0 && std::chrono::steady_clock::now() > deadline) break;
    }
    TALVOR_Halt();
    if (!finished) return 0;
    const int completion = TALVOR_Pir();
    return completion == kFailedRead ? 0 : completion;
}

uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

void ForgetImage() {
    state().loaded = false;
}

void SetTimeLimit(std::chrono::milliseconds limit) {
    state().limit = limit;
}

}  // namespace talvor::calvix
