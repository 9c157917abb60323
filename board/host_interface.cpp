#include "board/host_interface.h"

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>

#include "talvor_ioctl.h"

namespace talvor::board {
namespace {
constexpr uint16_t kEmptyBus = 0xFFFF;
// How long a host request spins for the board before it sleeps.
constexpr auto kHostSpin = std::chrono::microseconds(200);
// A request in the mailbox: how long its host sleeps between two looks at
// the board, and how long it leaves the request there before it takes it
// back (a holder that is not a DSP thread never serves the mailbox).
constexpr auto kMailboxNap = std::chrono::microseconds(100);
constexpr auto kMailboxPatience = std::chrono::milliseconds(2);

enum MailboxState : uint32_t { kEmpty, kPosted, kTaken, kDone };

std::atomic_ref<uint32_t> Word(uint32_t& word) {
    return std::atomic_ref<uint32_t>(word);
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

void FutexWait(uint32_t* word, uint32_t value, std::chrono::nanoseconds limit) {
    const timespec timeout{static_cast<time_t>(limit.count() / 1000000000),
                           static_cast<long>(limit.count() % 1000000000)};
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0);
}

void FutexWake(uint32_t* word) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// More than one CPU to run on: with one, a spinning host request would only
// keep the DSP thread from reaching the point where it lets the host in.
bool SeveralCpus() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return false;
    return CPU_COUNT(&cpus) > 1;
}
}  // namespace

HostInterface::HostInterface(const BoardConfig& config)
    : config_(config), spin_for_board_(SeveralCpus()) {
    int count = config.processors < 1 ? 1 : config.processors;
    for (int i = 0; i < count; ++i) processors_.push_back(std::make_unique<DspProcessor>());
}

std::unique_lock<std::mutex> HostInterface::lock_for_host() {
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock()) return lock;
    lock_waiters_.fetch_add(1, std::memory_order_relaxed);
    std::atomic<int>* waiting = waiting_word_.load();
    waiting->fetch_add(1, std::memory_order_relaxed);
    // A running DSP thread lets a waiting host in within a poll interval, a
    // few microseconds: spin for it rather than sleep, since waking a
    // sleeping thread takes longer than that wait.
    using namespace std::chrono_literals;
    const auto give_up = std::chrono::steady_clock::now() + (spin_for_board_ ? kHostSpin : 0us);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= give_up) {
            lock.lock();
            break;
        }
        Pause();
    }
    waiting->fetch_sub(1, std::memory_order_relaxed);
    lock_waiters_.fetch_sub(1, std::memory_order_relaxed);
    return lock;
}

namespace {
// Set while this thread serves a request holding the board: a request made
// inside it (the driver's, for a client's request a DSP thread serves) is
// made at once.
thread_local bool serving_with_board = false;

struct ServingWithBoard {
    ServingWithBoard() { serving_with_board = true; }
    ~ServingWithBoard() { serving_with_board = false; }
};
}  // namespace

void HostInterface::host_request(HostWork work, void* context) {
    if (serving_with_board) {
        work(context);
        return;
    }
    // A DSP thread that wants the board serves the mailbox once it has it:
    // taking the board before it, request after request, would keep it
    // from ever running.
    if (!dsp_wants_board()) {
        std::unique_lock<std::mutex> free(mutex_, std::try_to_lock);
        if (free.owns_lock()) {
            work(context);
            return;
        }
    }
    std::lock_guard<std::mutex> posting(posting_);
    mailbox_work_ = work;
    mailbox_context_ = context;
    mailbox_word_ = waiting_word_.load();
    Word(mailbox_state_).store(kPosted, std::memory_order_seq_cst);
    // Ends the holder's slice at its next poll; whoever takes the request
    // takes this count back.
    mailbox_word_->fetch_add(1, std::memory_order_seq_cst);

    using Clock = std::chrono::steady_clock;
    const auto posted = Clock::now();
    const auto spin_end = posted + (spin_for_board_ ? kHostSpin : Clock::duration::zero());
    while (true) {
        uint32_t state = Word(mailbox_state_).load(std::memory_order_acquire);
        if (state == kDone) break;
        if (state == kPosted && !dsp_wants_board() && mutex_.try_lock()) {
            // The board came free with the request still there: take it
            // back and make it here (the lock orders it against the DSP).
            std::lock_guard<std::mutex> held(mutex_, std::adopt_lock);
            if (Word(mailbox_state_)
                    .compare_exchange_strong(state, kTaken, std::memory_order_acquire)) {
                mailbox_word_->fetch_sub(1, std::memory_order_relaxed);
                work(context);
            }
            break;  // else a holder served it before letting go
        }
        const auto now = Clock::now();
        if (now < spin_end) {
            Pause();
            continue;
        }
        if (state == kPosted && now - posted >= kMailboxPatience) {
            // The holder does not serve the mailbox (a host's lock, not a DSP
            // thread's): take the request back and wait for the lock.
            if (Word(mailbox_state_)
                    .compare_exchange_strong(state, kTaken, std::memory_order_acquire)) {
                mailbox_word_->fetch_sub(1, std::memory_order_relaxed);
                auto lock = lock_for_host();
                work(context);
                break;
            }
            continue;
        }
        // Raise the flag, then look again: either we see the request done or
        // its server sees the flag and wakes us (both sequentially consistent).
        Word(poster_asleep_).store(1, std::memory_order_seq_cst);
        state = Word(mailbox_state_).load(std::memory_order_seq_cst);
        if (state != kDone) FutexWait(&mailbox_state_, state, kMailboxNap);
        Word(poster_asleep_).store(0, std::memory_order_relaxed);
    }
    Word(mailbox_state_).store(kEmpty, std::memory_order_relaxed);
}

bool HostInterface::serve_mailbox() {
    uint32_t state = Word(mailbox_state_).load(std::memory_order_acquire);
    if (state != kPosted) return false;
    if (!Word(mailbox_state_).compare_exchange_strong(state, kTaken, std::memory_order_acquire)) {
        return false;
    }
    mailbox_word_->fetch_sub(1, std::memory_order_relaxed);
    {
        ServingWithBoard serving;
        mailbox_work_(mailbox_context_);
    }
    Word(mailbox_state_).store(kDone, std::memory_order_seq_cst);
    if (Word(poster_asleep_).load(std::memory_order_seq_cst) != 0) FutexWake(&mailbox_state_);
    return true;
}

bool HostInterface::serve_client() {
    if (published_.serve == nullptr) return false;
    ServingWithBoard serving;
    return published_.serve(published_.serve_context);
}

void HostInterface::DspLock::lock() {
    if (!board_.mutex_.try_lock()) {
        board_.dsp_waiting_.fetch_add(1, std::memory_order_relaxed);
        board_.mutex_.lock();
        board_.dsp_waiting_.fetch_sub(1, std::memory_order_relaxed);
    }
    owns_ = true;
}

// Only writes a program can observe count: host reads and the address
// latch must not wake a program that sleeps in a spin.
void HostInterface::host_wrote() {
    ++host_epoch_;
    dsp_wake_.notify_all();
}

// The run bit: clearing it halts the DSP and holds it at reset; setting it
// again starts the program at address 0; writes that keep it set leave the
// running program alone.
void HostInterface::write_pcr(DspProcessor& dsp, uint16_t value) {
    const bool was_running = dsp.running();
    dsp.pcr = value;
    if (was_running == dsp.running()) return;
    dsp.core().Reset();
    if (dsp.running()) ++dsp.start_generation;
}

bool HostInterface::in_window(uint32_t port) const {
    return port >= config_.io_base && port + 1 < config_.io_base + TALVOR_PORT_WINDOW;
}

DspProcessor* HostInterface::addressed() {
    if (selected_ < 0 || selected_ >= processor_count()) return nullptr;
    return processors_[static_cast<size_t>(selected_)].get();
}

uint16_t HostInterface::in16(uint32_t port) {
    if (!in_window(port)) return kEmptyBus;
    DspProcessor* dsp = addressed();
    if (dsp == nullptr) return kEmptyBus;
    switch (port - config_.io_base) {
        case TALVOR_DATA: {
            uint16_t value = dsp->read16(dsp->address_latch);
            dsp->address_latch = (dsp->address_latch + 2) & DspProcessor::kAddressMask;
            return value;
        }
        case TALVOR_EMR:
            return dsp->emr;
        case TALVOR_ESR:
            return dsp->esr;
        case TALVOR_PCR:
            return dsp->pcr;
        case TALVOR_PIR:
            return dsp->pir;
        case TALVOR_MODE:
            return dsp->mode;
        default:
            return kEmptyBus;
    }
}

// Reads of these have no side effect, so they can be answered from the page.
constexpr uint32_t kPublishedRegisters[] = {TALVOR_EMR, TALVOR_ESR, TALVOR_PCR, TALVOR_PIR,
                                            TALVOR_MODE};

void HostInterface::publish_to(RegisterPage page) {
    if (published_.slots != nullptr) {
        for (uint32_t offset : kPublishedRegisters) {
            std::atomic_ref<uint32_t>(published_.slots[offset / 2])
                .store(0, std::memory_order_release);
        }
    }
    published_ = page;
    static_assert(sizeof(std::atomic<int>) == sizeof(uint32_t) &&
                  std::atomic<int>::is_always_lock_free);
    // The DSP threads read it under the lock, as we change it.
    waiting_word_.store(page.requests_waiting != nullptr
                            ? reinterpret_cast<std::atomic<int>*>(page.requests_waiting)
                            : &host_waiting_);
    publish();
}

void HostInterface::publish() {
    if (published_.slots == nullptr) return;
    for (uint32_t offset : kPublishedRegisters) {
        const uint32_t word = kPublishedRegister | in16(config_.io_base + offset);
        std::atomic_ref<uint32_t> slot(published_.slots[offset / 2]);
        if (slot.load(std::memory_order_relaxed) == word) continue;
        slot.store(word, std::memory_order_seq_cst);
        // Waiters raise their count before they look at the word (both
        // sequentially consistent): either they see the new value or we
        // see them and wake them.
        if (published_.waiters != nullptr &&
            std::atomic_ref<uint32_t>(*published_.waiters).load(std::memory_order_seq_cst) != 0) {
            syscall(SYS_futex, &published_.slots[offset / 2], FUTEX_WAKE, INT_MAX, nullptr, nullptr,
                    0);
        }
    }
}

void HostInterface::out16(uint32_t port, uint16_t value) {
    out16_model(port, value);
    publish();
}

void HostInterface::out16_model(uint32_t port, uint16_t value) {
    if (!in_window(port)) return;
    DspProcessor* dsp = addressed();
    if (dsp == nullptr) return;
    switch (port - config_.io_base) {
        case TALVOR_ADDR_LO:
            dsp->address_latch = (dsp->address_latch & 0xFFFF0000u) | value;
            return;  // the latch is not visible to the DSP
        case TALVOR_ADDR_HI:
            dsp->address_latch = (dsp->address_latch & 0x0000FFFFu) | static_cast<uint32_t>(value)
                                                                          << 16;
            return;
        case TALVOR_DATA:
            if (dsp->data_low_pending) {
                // DATA_LO then DATA: one 32-bit write, committed at once.
                dsp->write32(dsp->address_latch, dsp->data_low | static_cast<uint32_t>(value)
                                                                     << 16);
                dsp->address_latch = (dsp->address_latch + 4) & DspProcessor::kAddressMask;
                dsp->data_low_pending = false;
            } else {
                dsp->write16(dsp->address_latch, value);
                dsp->address_latch = (dsp->address_latch + 2) & DspProcessor::kAddressMask;
            }
            break;
        case TALVOR_DATA_LO:
            dsp->data_low = value;
            dsp->data_low_pending = true;
            return;
        case TALVOR_PCR:
            write_pcr(*dsp, value);
            break;
        case TALVOR_PIR:
            dsp->pir = value;
            break;
        case TALVOR_MODE:
            dsp->mode = value;
            return;
        default:
            return;  // read-only or undecoded
    }
    host_wrote();
}

void HostInterface::in16_string(uint32_t port, uint8_t* buffer, size_t words) {
    DspProcessor* dsp = in_window(port) ? addressed() : nullptr;
    if (dsp != nullptr && port - config_.io_base == TALVOR_DATA) {
        // Same effect as reading DATA word by word, in one copy.
        dsp->read_block(dsp->address_latch, buffer, words * 2);
        dsp->address_latch = (dsp->address_latch + 2 * words) & DspProcessor::kAddressMask;
        return;
    }
    for (size_t k = 0; k < words; ++k) {
        uint16_t value = in16(port);
        buffer[2 * k] = static_cast<uint8_t>(value);
        buffer[2 * k + 1] = static_cast<uint8_t>(value >> 8);
    }
}

void HostInterface::out16_string(uint32_t port, const uint8_t* buffer, size_t words) {
    DspProcessor* dsp = in_window(port) ? addressed() : nullptr;
    if (dsp != nullptr && port - config_.io_base == TALVOR_DATA && !dsp->data_low_pending) {
        dsp->write_block(dsp->address_latch, buffer, words * 2);
        dsp->address_latch = (dsp->address_latch + 2 * words) & DspProcessor::kAddressMask;
        host_wrote();
        return;
    }
    for (size_t k = 0; k < words; ++k) {
        out16(port, static_cast<uint16_t>(buffer[2 * k] | buffer[2 * k + 1] << 8));
    }
}

void HostInterface::out8(uint32_t port, uint8_t value) {
    if (port != config_.select_port) return;
    selected_ = value;
    publish();  // the registers the window shows are another processor's now
}

}  // namespace talvor::board
