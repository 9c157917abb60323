/*
 * Serves key bytes from a scripted deque, saves a screen snapshot on every get_key, and lets a
 * test search the snapshots from newest to oldest.
 */
#include "platform/console/memory_console.h"

#include "platform/console/keys.h"

namespace talvor::console {

MemoryConsole::MemoryConsole(std::string script) {
    add_keys(script);
}

void MemoryConsole::add_keys(const std::string& bytes) {
    script_.insert(script_.end(), bytes.begin(), bytes.end());
}

bool MemoryConsole::key_pending() {
    // The marker counts only with a key behind it; a lone trailing marker reports nothing pending.
    return script_.size() >= 2 && script_.front() == kTypedWhileBusy;
}

int MemoryConsole::get_key() {
    snapshots_.push_back(screen_);
    // The marker is dropped on reading, so a marked key still reaches get_key.
    if (!script_.empty() && script_.front() == kTypedWhileBusy) script_.pop_front();
    if (!script_.empty()) {
        auto byte = static_cast<unsigned char>(script_.front());
        script_.pop_front();
        return byte;
    }
    ++past_end_;
    // Past the end, calls alternate between 0 and 0x3D, the two bytes of F3, and each call is
    // counted.
    pending_f3_second_byte_ = !pending_f3_second_byte_;
    return pending_f3_second_byte_ ? 0 : keys::kScanF3;
}

const Screen* MemoryConsole::snapshot_with(int row, std::string_view text) const {
    for (auto it = snapshots_.rbegin(); it != snapshots_.rend(); ++it) {
        if (it->text(row).find(text) != std::string::npos) return &*it;
    }
    return nullptr;
}

}  // namespace talvor::console
