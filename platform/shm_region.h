#pragma once
// The shared-memory request path between a client and the service: one
// memfd region the service makes for each client and passes with the hello
// (SCM_RIGHTS, with one end of a socket pair, the doorbell), holding one
// request slot and one reply slot. The socket stays open beside it: it carries the hello, keeps the
// device exclusive, tells each side when the other is gone, and carries the
// requests too large for the slots.
//
// Layout (all integers in host order; each word on its own cache line):
//   control page: magic 'TVSM', version, request capacity, reply capacity;
//     request sequence (client writes), service-asleep flag (service writes),
//     reply sequence (service writes), client-asleep flag (client writes),
//     request record: code, input length, output length, flags (wire flags);
//     reply record: NT status, reported length, payload length
//   request data: the input bytes, then for method-1 codes the output buffer's
//   reply data: the payload (the output bytes the request returns)
//   published registers (service writes): one word for each 16-bit port of
//     the window (offset / 2), kPublished | the value a read there returns
//     now, or 0 when a read there must go as a request; a word saying
//     whether the words hold at all; a count of clients asleep on a change
//     (a futex on the register's word)
//   a count of requests waiting (client writes; see kRequestsWaitingAt)
//   the service's mark: a robust process-shared mutex the service's thread
//     holds while it serves the region; the kernel marks it when that thread
//     ends, however it ends, so a client sees the service gone with one load
//
// A request is published by writing its record and data, then storing the
// request sequence plus one (release); the reply by writing its record and
// payload, then storing the reply sequence equal to the request's (release).
// A side that waits spins a few microseconds, then raises its asleep flag,
// looks once more, and sleeps on its end of the doorbell; the other side
// rings (sends a byte) only when it sees the flag up after publishing. A
// socket pair rather than eventfds: the service sends and receives with
// MSG_DONTWAIT, which a client cannot undo by clearing O_NONBLOCK on the
// file they share, so the service never blocks on a wake-up.
//
// The service trusts nothing in the region: it copies a request out before
// looking at it, checks the lengths against the slots, and never reads it
// again. The region is sealed against shrinking, so a client cannot make
// the service's mapping fault.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace talvor::shm {

inline constexpr uint32_t kMagic = 0x4D535654;  // "TVSM"
inline constexpr uint32_t kVersion = 3;
inline constexpr size_t kControlSize = 4096;
// Each slot takes a request or reply of this many data bytes; anything larger
// goes over the socket. Pages are only backed once touched.
inline constexpr uint32_t kSlotCapacity = 1u << 20;
inline constexpr size_t kRegionSize = kControlSize + 2 * size_t{kSlotCapacity};

// Word offsets in the control page.
inline constexpr size_t kMagicAt = 0;
inline constexpr size_t kVersionAt = 4;
inline constexpr size_t kRequestCapacityAt = 8;
inline constexpr size_t kReplyCapacityAt = 12;
inline constexpr size_t kRequestSeqAt = 64;
inline constexpr size_t kServiceAsleepAt = 128;
inline constexpr size_t kReplySeqAt = 192;
inline constexpr size_t kClientAsleepAt = 256;
inline constexpr size_t kRequestRecordAt = 320;  // code, input, output, flags
inline constexpr size_t kReplyRecordAt = 384;    // status, reported, payload length
// Published registers: kRegisterSlots words from kRegistersAt.
inline constexpr size_t kRegistersAt = 512;
inline constexpr size_t kRegisterSlots = 16;
inline constexpr size_t kRegistersValidAt = 576;
inline constexpr size_t kRegisterWaitersAt = 640;
inline constexpr uint32_t kPublished = 0x10000;
inline constexpr size_t kServiceMarkAt = 704;  // a pthread_mutex_t, 64 bytes kept for it
// Requests the client has published and not yet seen answered (client
// raises and lowers it): a running DSP thread of the service's board ends
// its run on it and answers the request itself.
inline constexpr size_t kRequestsWaitingAt = 768;
inline constexpr size_t kRequestDataAt = kControlSize;
inline constexpr size_t kReplyDataAt = kControlSize + kSlotCapacity;

// How long a waiting side spins before it sleeps. The client waits for a
// reply that is on its way: it spins for about as long as a sleeping
// service takes to wake, so that a request after a pause does not cost both
// wake-ups. The service waits for a next request that may never come: it
// spins only for the gap between a client's requests in a row.
inline constexpr std::chrono::nanoseconds kClientSpin = std::chrono::microseconds(50);
inline constexpr std::chrono::nanoseconds kServiceSpin = std::chrono::microseconds(5);

// One mapping of a region. Not copyable; unmaps when destroyed.
class Region {
  public:
    Region() = default;
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // Maps the region of fd (read and write). False when fd is not a region
    // of at least kRegionSize bytes.
    bool map(int fd);
    bool mapped() const { return base_ != nullptr; }
    uint8_t* at(size_t offset) const { return base_ + offset; }
    std::atomic_ref<uint32_t> word(size_t offset) const {
        return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(base_ + offset));
    }

  private:
    uint8_t* base_ = nullptr;
};

// A new sealed memfd of kRegionSize bytes with its control page filled in,
// or -1 with errno set.
int create_region_fd();

// The service's mark: taken by the thread that serves the region (false
// when the system cannot), dropped by the same thread when it lets the
// client go; held_by_service tells the client, without a system call,
// whether that thread still holds it.
bool take_service_mark(const Region& region);
void drop_service_mark(const Region& region);
bool held_by_service(const Region& region);

// A spin that finds more time than this gone between two of its looks was
// descheduled: the machine has more threads running than CPUs, and
// spinning there only keeps the other side from running.
inline constexpr std::chrono::nanoseconds kDescheduled = std::chrono::microseconds(50);

// Spins for at most `limit` until done() holds; whether it did. Gives up
// early when it finds itself descheduled.
template <typename Done>
bool spin_until(Done done, std::chrono::nanoseconds limit) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    const auto end = last + limit;
    while (true) {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        const auto now = Clock::now();
        if (now >= end || now - last > kDescheduled) return done();
        last = now;
    }
}

// Spins only while spinning pays: after a few waits in a row that the spin
// did not end (the other side is not running beside us, as on a busy
// machine), a wait goes straight to sleep, with a spin tried again now and
// then. Spinning there only takes the time the other side needs to run.
class Spinner {
  public:
    explicit Spinner(std::chrono::nanoseconds limit) : limit_(limit) {}

    template <typename Done>
    bool spin(Done done) {
        if (misses_ >= kMisses && ++skipped_ % kRetryEvery != 0) return done();
        const bool ended = spin_until(done, limit_);
        misses_ = ended ? 0 : misses_ + 1;
        return ended;
    }

  private:
    static constexpr unsigned kMisses = 3;
    static constexpr unsigned kRetryEvery = 16;
    std::chrono::nanoseconds limit_;
    unsigned misses_ = 0;
    unsigned skipped_ = 0;
};

// Wakes the side asleep on the other end of the doorbell, without waiting
// (a full doorbell already has a wake-up in it).
void ring(int fd);
// Takes the rings that have come, without waiting.
void drain(int fd);

}  // namespace talvor::shm
