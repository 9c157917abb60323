#include "mathlib/dsp_call.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "boardlib/control/control_internal.h"
#include "calvix.h"
#include "mathlib/math_image.h"
#include "platform/device_diagnosis.h"
#include "platform/device_link.h"
#include "platform/nt_status.h"
#include "platform/win32_device.h"
#include "talvor.h"

namespace talvor::calvix {
namespace {

// What a register read returns when its request fails.
constexpr int kFailedRead = -1;
// The completion wait: how long it spins on PIR before it sleeps, and the
// longest sleep between two looks at the service and the time limit.
constexpr auto kCompletionSpin = std::chrono::microseconds(20);
constexpr auto kCompletionSleep = std::chrono::milliseconds(1);

// The start of a routine: the values Go leaves in MODE and PCR.
constexpr int kModeValue = 2;
constexpr int kPcrRun = 0x001;
constexpr int kPcrOperatingRun = 0x21B;
// Operands next to each other in the work area go in one transfer when
// together they take at most this many bytes (a copy here is cheaper than
// a request); larger ones go one by one, straight from the caller's memory.
constexpr uint32_t kJoinedTransfer = 256 * 1024;

// An operand placed but not yet written.
struct PendingOperand {
    const void* host;
    uint32_t address;
    uint32_t bytes;
};

struct LibraryState {
    bool loaded = false;
    uint32_t work_base = kWorkAreaBase;
    uint32_t work_next = kWorkAreaBase;
    std::chrono::milliseconds limit{CALVIX_TIME_LIMIT_MS};
    const char* routine = "init_calvix";
    std::string error;
    // A transfer of this call failed: the DSP must not be started on it.
    bool transfer_failed = false;
    // The failure was a broken channel, and the DSP had not been started.
    bool lost_before_start = false;
    bool started = false;
    // Written by Call, before the block, in as few transfers as they allow.
    std::vector<PendingOperand> pending;
    std::vector<uint8_t> joined;
};

LibraryState& state() {
    static LibraryState library;
    return library;
}

bool ChannelBroken(uint32_t error) {
    return error == nt::ERROR_GEN_FAILURE || error == nt::ERROR_INVALID_HANDLE;
}

// A failed request: the image is loaded again by the next routine, and a
// broken channel is closed so that the next routine opens a new one.
void TransferFailed(const char* what) {
    LibraryState& s = state();
    const uint32_t error = win32::GetLastError();
    s.transfer_failed = true;
    s.loaded = false;
    if (ChannelBroken(error)) {
        if (!s.started) s.lost_before_start = true;
        TALVOR_Close();
    }
    SetError(std::string(s.routine) + ": " + what +
             " failed: " + platform::describe_request_error(error));
}

std::string Hex(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
    return text;
}

}  // namespace

int RunRoutine(const char* name, const std::function<int()>& body) {
    LibraryState& s = state();
    s.routine = name;
    s.error.clear();
    s.lost_before_start = false;
    const bool loaded_before = s.loaded;
    const int result = body();
    if (result != 0 || !loaded_before || !s.lost_before_start) return result;
    // The channel of the earlier calls broke while this one had done no
    // work yet (a restarted service): start over on a new channel once.
    s.error.clear();
    s.lost_before_start = false;
    return body();
}

bool Admit(std::initializer_list<Count> counts, std::initializer_list<uint64_t> bytes,
           uint64_t scratch) {
    const LibraryState& s = state();
    std::string named;
    for (const Count& c : counts) {
        if (c.value < 0) {
            SetError(std::string(s.routine) + ": " + c.name + " = " + std::to_string(c.value) +
                     " is negative");
            return false;
        }
        named += std::string(named.empty() ? "" : ", ") + c.name + " = " + std::to_string(c.value);
    }
    uint64_t total = scratch;
    for (uint64_t b : bytes) total += b;
    const uint64_t room = kWorkAreaEnd - kWorkAreaBase;
    if (total > room) {
        SetError(std::string(s.routine) + ": " + named + " needs " + std::to_string(total) +
                 " bytes of DSP memory, more than the work area's " + std::to_string(room) +
                 " (count too large for DSP memory)");
        return false;
    }
    return true;
}

bool Init() {
    LibraryState& s = state();
    s.transfer_failed = false;
    s.started = false;
    s.pending.clear();  // left by a routine that refused after placing
    // A channel closed since the image was loaded (by the program, or
    // because it broke) may lead to a board that someone else has used.
    if (s.loaded && !control::channel_open()) s.loaded = false;
    if (!s.loaded) {
        TALVOR_SelectCpu(0);
        bool was_open = control::channel_open();
        int initialised = TALVOR_Init();
        if (initialised == 0 && was_open && ChannelBroken(win32::GetLastError())) {
            // A channel left from before a service restart: a new one.
            TALVOR_Close();
            was_open = false;
            initialised = TALVOR_Init();
        }
        if (initialised == 0) {
            if (!was_open && !control::channel_open()) {
                SetError(std::string(s.routine) +
                         ": cannot open the TALVOR device: " + platform::diagnose_device().text);
            } else {
                SetError(std::string(s.routine) + ": no TALVOR board answers at BaseIo " +
                         Hex(TALVOR_BaseIo) + ", BaseSel " + Hex(TALVOR_BaseSel) +
                         " (check the service's board ports)");
            }
            return false;
        }
        if (TALVOR_KvHexLoad(MathImage().data()) == 0) {
            TransferFailed("loading the math image");
            return false;
        }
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
    if (host != nullptr && bytes > 0) s.pending.push_back({host, address, bytes});
    return address;
}

namespace {

// Writes the placed operands: each run of them that lies back to back in
// the work area in one transfer, through a copy, when it is small enough.
bool WritePending() {
    LibraryState& s = state();
    std::vector<PendingOperand> pending;
    pending.swap(s.pending);
    for (size_t i = 0; i < pending.size();) {
        size_t end = i + 1;
        uint32_t bytes = pending[i].bytes;
        while (end < pending.size() && pending[end].address == pending[i].address + bytes &&
               bytes + pending[end].bytes <= kJoinedTransfer) {
            bytes += pending[end].bytes;
            ++end;
        }
        const void* from = pending[i].host;
        if (end > i + 1) {
            s.joined.resize(bytes);
            uint8_t* at = s.joined.data();
            for (size_t k = i; k < end; ++k) {
                std::memcpy(at, pending[k].host, pending[k].bytes);
                at += pending[k].bytes;
            }
            from = s.joined.data();
        }
        if (TALVOR_Put(from, pending[i].address, static_cast<int>(bytes)) == 0) {
            TransferFailed("writing an operand");
            return false;
        }
        i = end;
    }
    return true;
}

// Go's end state, reached from a halted DSP in as few writes as it takes:
// MODE as Go leaves it (already so after Init and every call), PIR cleared
// for the completion, then the run bit with the operating value, which
// starts the program at address 0.
bool Start() {
    using control::read_register;
    using control::write_register;
    // The DSP is halted between calls; one left running (a program of the
    // caller's) is stopped first, as Go's first write would.
    const int pcr = read_register(TALVOR_PCR);
    if (pcr != -1 && (pcr & kPcrRun) != 0 && write_register(TALVOR_PCR, pcr & ~kPcrRun) == 0) {
        return false;
    }
    if (read_register(TALVOR_MODE) != kModeValue && write_register(TALVOR_MODE, kModeValue) == 0) {
        return false;
    }
    if (write_register(TALVOR_PIR, 0) == 0) return false;
    state().started = true;
    return write_register(TALVOR_PCR, kPcrOperatingRun) != 0;
}

}  // namespace

int CopyBack(void* host, uint32_t dsp_address, uint32_t bytes) {
    if (host == nullptr) return 1;
    if (bytes == 0) return 1;
    if (TALVOR_Get(dsp_address, host, static_cast<int>(bytes)) == 0) {
        TransferFailed("reading a result");
        return 0;
    }
    return 1;
}

int Call(std::initializer_list<uint32_t> block) {
    LibraryState& s = state();
    if (s.transfer_failed) {
        s.pending.clear();
        return 0;
    }
    if (!WritePending()) return 0;
    const std::vector<uint32_t> words(block);
    if (TALVOR_Put(words.data(), kParameterBlock, static_cast<int>(words.size() * 4)) == 0) {
        TransferFailed("writing the parameter block");
        return 0;
    }
    if (!Start()) {
        TransferFailed("starting the DSP");
        return 0;
    }
    // The wait is bounded: a DSP that never finishes is halted instead of
    // holding the caller for ever. On the shared-memory path a PIR read is a
    // look at the published register, no request: spin on it briefly (most
    // calls end within that), then sleep on its futex, which the service
    // wakes when the program writes PIR. On the socket path every read is a
    // request, as it always was.
    const auto deadline = std::chrono::steady_clock::now() + s.limit;
    auto spin_end = std::chrono::steady_clock::now() + kCompletionSpin;
    bool finished = false;
    bool lost = false;
    while (true) {
        const int pir = TALVOR_Pir();
        // A failed read gives -1: the channel is gone, not the routine done.
        if (pir == kFailedRead) {
            lost = true;
            break;
        }
        if (pir != 0) {
            finished = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) break;
        if (now < spin_end) continue;
        const auto left = std::min<std::chrono::nanoseconds>(deadline - now, kCompletionSleep);
        if (platform::wait_published_register(TALVOR_PIR, 0, left) ==
            platform::WaitResult::kUnavailable) {
            spin_end = deadline;  // nothing to sleep on: poll by request
        }
    }
    if (lost) {
        TransferFailed("reading PIR");
        return 0;
    }
    TALVOR_Halt();
    if (!finished) {
        // Whatever the routine did to DSP memory, the next call starts from
        // a fresh image.
        s.loaded = false;
        SetError(std::string(s.routine) + ": time limit reached: the DSP did not finish within " +
                 std::to_string(s.limit.count()) + " ms (halted; the math image is loaded again " +
                 "by the next call)");
        return 0;
    }
    const int completion = TALVOR_Pir();
    if (completion == kFailedRead) {
        TransferFailed("reading PIR");
        return 0;
    }
    return completion;
}

uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

const std::string& ErrorText() {
    return state().error;
}

void SetError(std::string text) {
    state().error = std::move(text);
}

void ForgetImage() {
    state().loaded = false;
}

void SetTimeLimit(std::chrono::milliseconds limit) {
    state().limit = limit;
}

}  // namespace talvor::calvix
