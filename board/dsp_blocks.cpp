// The blocks engine's decoding of blocks and its run loop. Words a block
// cannot hold run one at a time as on the fast path, through the same table.
#include "board/dsp_blocks.h"

#include <algorithm>
#include <cstring>

#include "board/dsp_dau_decoded.h"
#include "board/dsp_jit.h"
#include "board/dsp_processor.h"
#include "board/dsp_registers.h"
#include "isa/isa.h"

namespace talvor::board {
namespace {

constexpr uint32_t kNoLoop = Block::kNone;
constexpr uint8_t kAllFlags = FastEntry::kCauFlags | FastEntry::kDauFlags;

// Transfers of control: a block ends after the word in their delay slot.
bool IsTransfer(uint32_t word) {
    using isa::Format;
    switch (isa::FormatOf(word)) {
        case Format::kBranch:
            return word != 0;  // 0 is the nop
        case Format::kDecrementBranch:
        case Format::kCall16:
        case Format::kGoto24:
        case Format::kCall24:
            return true;
        default:
            return false;
    }
}

// Words a block can run without handing it the run loop's pc, npc, count
// or do loop: the fast path's plain and pure words.
bool Fits(const FastEntry& e) {
    return e.kind != FastEntry::kGeneral;
}

// Which flags the words need stored: a word may leave the block (a plain
// word may raise an event or write anything, a storing one may write into
// the block) or read flags, so everything is live there. `live_end` is what
// is live after the last word. Returns what is live before the first.
uint8_t ChooseHandlers(const Block& b, uint8_t live_end, std::vector<FastHandler>* handlers) {
    const size_t n = b.ops.size();
    handlers->assign(n, nullptr);
    uint8_t live = live_end;
    for (size_t i = n; i-- > 0;) {
        const FastEntry& e = b.ops[i];
        if (b.exits[i]) live = kAllFlags;
        const bool dead = e.kind == FastEntry::kPure && e.writes != 0 && (e.writes & live) == 0;
        (*handlers)[i] = dead ? b.quiet[i] : e.run;
        live = e.kind == FastEntry::kPure ? static_cast<uint8_t>(live & ~e.writes) : kAllFlags;
    }
    return live;
}

}  // namespace

void Blocks::Build(DspCore& core, Block& b, uint32_t at, uint32_t loop_last) {
    if (core.jit_) core.jit_->Forget(b);
    b.start = at;
    b.loop_last = kNoLoop;
    b.built_for = loop_last;
    b.ends_in_transfer = false;
    b.code.clear();
    b.ops.clear();
    std::vector<DauDecoded> dau;
    dau.reserve(kMaxWords + 1);
    auto decode = [&](uint32_t address) {
        FastEntry e;
        dau.emplace_back();
        const uint32_t word = core.processor_.read32(address);
        FastPath::Decode(e, word, address, &dau.back());
        return e;
    };
    for (uint32_t i = 0; i < kMaxWords; ++i) {
        const uint32_t address = at + 4 * i;
        if (address > DspProcessor::kMemorySize - 4) break;  // blocks never wrap
        FastEntry e = decode(address);
        if (Fits(e)) {
            b.ops.push_back(e);
            if (address == loop_last) {
                b.loop_last = loop_last;
                break;
            }
            continue;
        }
        // A transfer with a slot word the block can hold, neither of them
        // the loop's last word (the loop end would replace the transfer).
        if (e.kind == FastEntry::kGeneral && IsTransfer(e.word) && address != loop_last &&
            address + 4 != loop_last && address + 4 <= DspProcessor::kMemorySize - 4) {
            FastEntry slot = decode(address + 4);
            if (slot.kind != FastEntry::kGeneral) {
                b.ops.push_back(e);
                b.ops.push_back(slot);
                b.ends_in_transfer = true;
            }
        }
        break;
    }
    // DAU fields move to the block; the ops point at them there.
    b.dau = std::make_unique<DauDecoded[]>(dau.size());
    for (size_t k = 0; k < dau.size(); ++k) b.dau[k] = dau[k];
    for (FastEntry& e : b.ops) {
        if (e.dau == nullptr) continue;
        e.dau = &b.dau[static_cast<size_t>(e.dau - dau.data())];
    }
    const size_t words = std::max<size_t>(b.ops.size(), 1);
    for (size_t k = 0; k < words; ++k) b.code.push_back(core.processor_.read32(at + 4 * k));
    b.first_version = core.processor_.page_version(at);
    b.last_version = core.processor_.page_version(at + 4 * static_cast<uint32_t>(words) - 1);
    b.exits.assign(b.ops.size(), 0);
    b.quiet.assign(b.ops.size(), nullptr);
    b.simple = !b.ends_in_transfer;
    b.all_pure = true;
    for (size_t k = 0; k < b.ops.size(); ++k) {
        const FastEntry& e = b.ops[k];
        b.exits[k] = e.kind != FastEntry::kPure || e.stores;
        if (e.kind != FastEntry::kPure) b.all_pure = false;
        if (b.exits[k]) b.simple = false;
        const FastHandler quiet = e.writes != 0 ? FastPath::Quiet(e.run) : nullptr;
        b.quiet[k] = quiet ? quiet : e.run;
    }
    ChooseHandlers(b, kAllFlags, &b.straight);
    // Run again from the first word, what is live at the end is what the
    // first words need; from everything down to a fixed point.
    uint8_t live_end = kAllFlags;
    for (int round = 0; round < 4; ++round) {
        const uint8_t before = ChooseHandlers(b, live_end, &b.looping);
        if (before == live_end) break;
        live_end = before;
    }
    ChooseHandlers(b, live_end, &b.looping);
}

bool Blocks::Current(const DspCore& core, Block& b, uint32_t at) {
    if (b.start != at) return false;
    const DspProcessor& dsp = core.processor_;
    // Unchanged page versions prove the block's bytes unchanged; otherwise
    // it is compared word by word (a store beside code changes the version).
    const uint32_t last_byte = at + 4 * static_cast<uint32_t>(b.code.size()) - 1;
    const uint64_t first_version = dsp.page_version(at);
    const uint64_t last_version = dsp.page_version(last_byte);
    if (first_version == b.first_version && last_version == b.last_version) return true;
    const uint8_t* memory = dsp.memory() + at;
    for (size_t k = 0; k < b.code.size(); ++k) {
        uint32_t word;
        std::memcpy(&word, memory + 4 * k, 4);
        if (word != b.code[k]) return false;
    }
    b.first_version = first_version;
    b.last_version = last_version;
    return true;
}

Block* Blocks::Lookup(DspCore& core, uint32_t at, uint32_t loop_last) {
    auto slot = [&](bool cut) -> Block& {
        std::unique_ptr<Block>& p = core.blocks_[IndexOf(at, cut)];
        if (!p) p = std::make_unique<Block>();
        return *p;
    };
    auto current = [&](Block& b) { return Current(core, b, at); };
    // The block as the code reads serves unless it holds the active loop's
    // last word; a block cut at a loop's end serves that loop only.
    // Code is decoded into a block only once it is entered again and again:
    // code run once costs no more than on the fast engine.
    auto hot = [&](Block& b) {
        if (b.pending != at) {
            b.pending = at;
            b.visits = 0;
        }
        if (++b.visits < kHotEntries) return false;
        b.pending = Block::kNone;
        return true;
    };
    Block& plain = slot(false);
    if (!current(plain)) {
        if (!hot(plain)) return nullptr;
        Build(core, plain, at, kNoLoop);
    }
    const uint32_t last = at + 4 * static_cast<uint32_t>(plain.ops.size()) - 4;
    if (loop_last == kNoLoop || plain.ops.empty() || loop_last - at > last - at) return &plain;
    Block& cut = slot(true);
    if (!current(cut) || cut.built_for != loop_last) {
        if (!hot(cut)) return nullptr;
        Build(core, cut, at, loop_last);
    }
    return &cut;
}

StopReason DspCore::RunBlocks(const RunRequest& request) {
    if (!fast_table_) FastPath::Allocate(*this);
    if (!blocks_) blocks_ = std::make_unique<std::unique_ptr<Block>[]>(Blocks::kSlots);
    // The jit engine compiles hot blocks and do-loop bodies; where it cannot, it is
    // the blocks engine.
    if (engine_ == DspEngine::kJit && !jit_tried_) {
        jit_ = DspJit::Make(*this);
        jit_tried_ = true;
    }
    DspJit* const jit = engine_ == DspEngine::kJit ? jit_.get() : nullptr;
    FastEntry* const table = fast_table_.get();
    const uint8_t* const memory = processor_.memory();
    events_ = 0;
    uint32_t pc = state_.pc;
    uint32_t npc = state_.npc;
    uint64_t count = instructions_;
    const uint64_t first = count;
    const uint64_t end = count + request.max_instructions;
    const uint32_t stop = request.stop_address;
    uint32_t loop_last = state_.do_remaining != 0 ? state_.do_last : kNoLoop;
    uint64_t next_poll = first + kHostPollInterval;
    // Code where blocks do not pay (short blocks between I/O words, as in
    // the acquisition program) runs in stretches through the fast engine's
    // loop; after each stretch the blocks are tried again for a while.
    uint64_t block_words = 0;  // words run in blocks since the trial began
    uint64_t trial_end = first + Blocks::kTrialWords;
    // Blocks are looked for where one may start: where the run starts, after
    // a block, after a word a block cannot hold, and where control jumped.
    // Words stepped through one by one in between (code not yet hot) cost
    // what they cost on the fast engine.
    bool look = true;
    auto sync = [&] {
        state_.pc = pc;
        state_.npc = npc;
        instructions_ = count;
    };
    // After a word at `at` completed: the do loop's end.
    auto loop_end = [&](uint32_t at) {
        if (at != loop_last) return;
        if (--state_.do_remaining != 0) {
            pc = state_.do_start;
            npc = (state_.do_start + 4) & kAddress24;
        } else {
            loop_last = kNoLoop;
        }
    };
    // Events a word raised: the reason to stop, or kLimit to go on.
    auto take_events = [&] {
        const uint8_t events = events_;
        events_ = 0;
        if ((events & kEventIdle) && request.stop_when_idle) return StopReason::kIdle;
        if ((events & kEventPirWrite) && request.stop_on_pir_write) return StopReason::kPirWrite;
        if ((events & kEventIllegal) && request.stop_on_illegal) return StopReason::kIllegal;
        return StopReason::kLimit;
    };

    while (count < end) {
        // The first poll comes after one interval: a run always makes some
        // progress, even against a host that asks for the board back to back.
        if (count >= next_poll) {
            if (HostWaiting(request)) {
                sync();
                return StopReason::kHostWaiting;
            }
            next_poll = count + kHostPollInterval;
        }
        uint32_t at = pc;
        if (at == stop && count != first) {
            sync();
            return StopReason::kAddress;
        }
        if (count >= trial_end) {
            // A stretch never starts at the stop address: the fast loop
            // does not stop at the address it starts from.
            if (block_words * Blocks::kPayingShare < Blocks::kTrialWords && at != stop) {
                RunRequest stretch = request;
                stretch.max_instructions = std::min<uint64_t>(end - count, Blocks::kStretchWords);
                sync();
                const StopReason reason = RunFast(stretch);
                if (reason != StopReason::kLimit) return reason;
                pc = state_.pc;
                npc = state_.npc;
                count = instructions_;
                loop_last = state_.do_remaining != 0 ? state_.do_last : kNoLoop;
                next_poll = count + kHostPollInterval;
                look = true;
            }
            block_words = 0;
            trial_end = count + Blocks::kTrialWords;
            continue;
        }
        const uint64_t limit = std::min(end, next_poll);

        // The word's table entry, wanted both to run it alone and, outside
        // a do loop, as the place its block is remembered.
        uint32_t word;
        if (at <= DspProcessor::kMemorySize - 4) [[likely]] {
            std::memcpy(&word, memory + at, 4);
        } else {
            word = processor_.read32(at);  // wraps to address 0
        }
        FastEntry* entry = &table[FastPath::IndexOf(at)];
        if (entry->Tag() != FastEntry::TagOf(word, at)) [[unlikely]] {
            FastPath::Decode(*entry, word, at, &fast_dau_[FastPath::IndexOf(at)]);
        }
        Block* found = nullptr;
        if (look && npc == ((at + 4) & kAddress24) && at <= DspProcessor::kMemorySize - 4) {
            // Outside a do loop the entry remembers its block, or that the
            // block there is too short to pay for its entry (its words then
            // run one by one, as on the fast engine).
            if (loop_last != kNoLoop) {
                found = Blocks::Lookup(*this, at, loop_last);
            } else if (entry->block_state == FastEntry::kHasBlock) {
                if (Blocks::Current(*this, *entry->block, at)) {
                    found = entry->block;
                } else {
                    entry->block_state = FastEntry::kNoBlockYet;
                    entry->visits = 0;
                }
            } else if (entry->block_state == FastEntry::kNoBlockYet &&
                       (entry->visits >= Blocks::kHotEntries ||
                        ++entry->visits >= Blocks::kHotEntries)) {
                found = Blocks::Lookup(*this, at, kNoLoop);
                if (found != nullptr) {
                    entry->block = found;
                    if (found->ops.size() >= Blocks::kWorthWords) {
                        entry->block_state = FastEntry::kHasBlock;
                    } else {
                        entry->block_state = FastEntry::kShortBlock;
                        found = nullptr;
                    }
                }
            }
        }
        if (found != nullptr) {
            const Block& b = *found;
            const uint32_t n = static_cast<uint32_t>(b.ops.size());
            // How much of it may run: not past the budget, the stop address
            // or the loop's end; a transfer runs with its slot or not at all.
            uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(n, limit - count));
            const uint32_t to_stop = stop - at;
            if (to_stop % 4 == 0 && to_stop != 0 && to_stop / 4 < k) k = to_stop / 4;
            const uint32_t to_loop_end = loop_last - at;
            if (loop_last != kNoLoop && to_loop_end % 4 == 0 && to_loop_end / 4 < k)
                k = to_loop_end / 4 + 1;
            if (b.ends_in_transfer && k < n) k = std::min(k, n - 2);
            // A do-loop body of pure words: round it as a host loop, every
            // pass but the last without the flags the next pass overwrites.
            if (k == n && b.simple && b.loop_last != kNoLoop && state_.do_start == at) {
                uint64_t passes = std::min<uint64_t>((limit - count) / n, state_.do_remaining);
                if (stop == at) passes = 1;  // the next pass's first word is the stop
                const FastEntry* const ops = b.ops.data();
                // Compiled code runs to the budget's end, not the next poll:
                // it looks at the host itself on its back edges, as often.
                const uint64_t most = std::min<uint64_t>((end - count) / n, state_.do_remaining);
                const DspJit::LoopCode code =
                    jit != nullptr && passes > 1 ? jit->Body(*found, (most - 1) * n) : nullptr;
                if (code != nullptr) {
                    const uint64_t poll_passes = (kHostPollInterval + n - 1) / n;
                    const uint64_t ran =
                        code(most - 1, request.host_waiting, poll_passes) >> DspJit::kPartialBits;
                    // Fewer when the host is waiting: one more pass below
                    // stores every flag, then the poll at the top returns.
                    if (ran < most - 1) next_poll = count;
                    passes = ran + 1;
                } else {
                    const FastHandler* const looping = b.looping.data();
                    for (uint64_t pass = 1; pass < passes; ++pass) {
                        for (uint32_t i = 0; i < n; ++i) looping[i](*this, ops[i]);
                    }
                }
                const FastHandler* const straight = b.straight.data();
                for (uint32_t i = 0; i < n; ++i) straight[i](*this, ops[i]);
                count += passes * n;
                block_words += passes * n;
                state_.do_remaining -= static_cast<uint32_t>(passes);
                if (state_.do_remaining != 0) {
                    pc = at;
                    npc = (at + 4) & kAddress24;
                } else {
                    loop_last = kNoLoop;
                    pc = (at + 4 * n) & kAddress24;
                    npc = (pc + 4) & kAddress24;
                }
                continue;
            }
            // A do-loop body that stores or holds plain words, compiled: all
            // passes but the last, as far as the next poll, left after a
            // store into its own code or a word that raised an event; the
            // last pass runs below with every flag stored.
            if (jit != nullptr && k == n && b.loop_last != kNoLoop && state_.do_start == at &&
                stop != at && !b.ends_in_transfer) {
                const uint64_t passes =
                    std::min<uint64_t>((limit - count) / n, state_.do_remaining);
                const DspJit::LoopCode code =
                    passes > 1 ? jit->Body(*found, (passes - 1) * n) : nullptr;
                if (code != nullptr) {
                    watch_low_ = at - 3;
                    watch_bytes_ = 4 * n + 3;
                    watch_hit_ = false;
                    const uint64_t result = code(passes - 1, nullptr, passes);
                    watch_bytes_ = 0;
                    const uint64_t whole = result >> DspJit::kPartialBits;
                    const uint32_t partial =
                        static_cast<uint32_t>(result & ((1u << DspJit::kPartialBits) - 1));
                    count += whole * n + partial;
                    block_words += whole * n + partial;
                    state_.do_remaining -= static_cast<uint32_t>(whole);
                    if (partial != 0) {
                        // After the storing word, as the block would leave.
                        const uint32_t last = b.ops[partial - 1].at;
                        pc = (last + 4) & kAddress24;
                        npc = (last + 8) & kAddress24;
                        loop_end(last);
                        if (events_ != 0) {
                            const StopReason reason = take_events();
                            if (reason != StopReason::kLimit) {
                                sync();
                                return reason;
                            }
                        }
                    } else {
                        pc = at;
                        npc = (at + 4) & kAddress24;
                    }
                    continue;
                }
            }
            if (k > 0) {
                bool again = true;
                while (again) {
                    again = false;
                    // Whole runs use the handlers that skip dead flags; the
                    // looping ones only when the next pass runs whole too.
                    const bool whole = k == n;
                    const bool repeat = whole && b.loop_last != kNoLoop && state_.do_start == at &&
                                        state_.do_remaining >= 2 &&
                                        count + 2 * uint64_t{n} <= limit && stop != at;
                    const FastHandler* handlers =
                        whole ? (repeat ? b.looping.data() : b.straight.data()) : nullptr;
                    watch_low_ = at - 3;
                    watch_bytes_ = 4 * n + 3;
                    watch_hit_ = false;
                    uint32_t done = 0;
                    uint32_t next_pc = (at + 4 * k) & kAddress24;
                    uint32_t next_npc = (next_pc + 4) & kAddress24;
                    // Run whole, the words before its transfer may be
                    // compiled: left like the loop below after a word that
                    // raised an event or stored into the block.
                    uint32_t first_word = 0;
                    const DspJit::LoopCode straight_code =
                        jit != nullptr && whole ? jit->Straight(*found) : nullptr;
                    if (straight_code != nullptr) {
                        const uint64_t result = straight_code(1, nullptr, 1);
                        if ((result >> DspJit::kPartialBits) != 0) {
                            first_word = static_cast<uint32_t>(DspJit::StraightWords(b));
                        } else {
                            done =
                                static_cast<uint32_t>(result & ((1u << DspJit::kPartialBits) - 1));
                            first_word = k;
                            next_pc = (b.ops[done - 1].at + 4) & kAddress24;
                            next_npc = (b.ops[done - 1].at + 8) & kAddress24;
                        }
                    }
                    for (uint32_t i = first_word; i < k; ++i) {
                        const FastEntry& e = b.ops[i];
                        const FastHandler run = handlers ? handlers[i] : e.run;
                        if (e.kind == FastEntry::kGeneral) {
                            // With the run loop's state in the core.
                            state_.pc = (e.at + 4) & kAddress24;
                            state_.npc = (e.at + 8) & kAddress24;
                            instructions_ = count + i;
                        }
                        run(*this, e);
                        if (b.ends_in_transfer && i == n - 2) {
                            next_pc = state_.npc;  // after the slot
                            next_npc = (next_pc + 4) & kAddress24;
                            if (events_ != 0) {
                                done = i + 1;
                                next_npc = next_pc;
                                next_pc = (e.at + 4) & kAddress24;
                                break;
                            }
                            continue;
                        }
                        if (b.exits[i] && (events_ != 0 || watch_hit_)) {
                            done = i + 1;
                            if (!(b.ends_in_transfer && i == n - 1)) {
                                next_pc = (e.at + 4) & kAddress24;
                                next_npc = (e.at + 8) & kAddress24;
                            }
                            break;
                        }
                    }
                    if (done == 0) done = k;
                    watch_bytes_ = 0;
                    count += done;
                    block_words += done;
                    pc = next_pc;
                    npc = next_npc;
                    loop_end(at + 4 * (done - 1));
                    if (events_ != 0) {
                        const StopReason reason = take_events();
                        if (reason != StopReason::kLimit) {
                            sync();
                            return reason;
                        }
                    }
                    // The do loop round its body again, without a look-up:
                    // nothing wrote into the block and nothing stopped it.
                    if (repeat && done == n && !watch_hit_ && pc == at) {
                        k = n;
                        again = count + n <= limit;
                    }
                }
                continue;
            }
        }

        // Words one by one as on the fast path, until one may start a block.
        for (;;) {
            pc = npc;
            npc = (npc + 4) & kAddress24;
            if (entry->kind != FastEntry::kGeneral) {
                entry->run(*this, *entry);
            } else {
                sync();
                entry->run(*this, *entry);
                pc = state_.pc;
                npc = state_.npc;
                loop_last = state_.do_remaining != 0 ? state_.do_last : kNoLoop;
            }
            ++count;
            loop_end(at);
            look = entry->kind == FastEntry::kGeneral || pc != ((at + 4) & kAddress24);
            if (entry->kind != FastEntry::kPure && events_ != 0) {
                const StopReason reason = take_events();
                if (reason != StopReason::kLimit) {
                    sync();
                    return reason;
                }
            }
            if (count >= limit || pc == stop) break;
            at = pc;
            if (at <= DspProcessor::kMemorySize - 4) [[likely]] {
                std::memcpy(&word, memory + at, 4);
            } else {
                word = processor_.read32(at);  // wraps to address 0
            }
            entry = &table[FastPath::IndexOf(at)];
            if (entry->Tag() != FastEntry::TagOf(word, at)) [[unlikely]] {
                FastPath::Decode(*entry, word, at, &fast_dau_[FastPath::IndexOf(at)]);
            }
            // Where a block may start, on unless it is known to be too short.
            if (look && (entry->block_state != FastEntry::kShortBlock || loop_last != kNoLoop))
                break;
        }
    }
    sync();
    return StopReason::kLimit;
}

}  // namespace talvor::board
