// The fetch loop, control flow, conditions and spin detection.
#include "board/dsp_core.h"

#include <cstring>

#include "board/dsp_processor.h"
#include "board/dsp_registers.h"
#include "isa/isa.h"

namespace talvor::board {
namespace {

// Instructions between two looks for a spinning program: rare enough to
// cost nothing, often enough to notice a wait within a fraction of a
// millisecond of simulated time.
constexpr uint64_t kSpinInterval = 2048;
// Transfers to look through for the snapshot's own transfer.
constexpr uint32_t kSpinSearch = 64;

}  // namespace

void DspCore::Reset() {
    state_.pc = 0;
    state_.npc = 4;
    state_.do_remaining = 0;
    ForgetSpin();
}

StopReason DspCore::RunGeneral(const RunRequest& request) {
    events_ = 0;
    const uint64_t end = instructions_ + request.max_instructions;
    bool first = true;
    // The first poll comes after one interval: a run always makes some
    // progress, even against a host that asks for the board back to back.
    uint64_t next_poll = instructions_ + kHostPollInterval;
    while (instructions_ < end) {
        if (instructions_ >= next_poll) {
            if (HostWaiting(request)) return StopReason::kHostWaiting;
            next_poll = instructions_ + kHostPollInterval;
        }
        const uint32_t at = state_.pc;
        if (at == request.stop_address && !first) return StopReason::kAddress;
        first = false;
        const uint32_t word = processor_.read32(at);
        state_.pc = state_.npc;
        state_.npc = (state_.npc + 4) & kAddress24;
        Execute(word, at);
        ++instructions_;
        if (state_.do_remaining != 0 && at == state_.do_last) {
            if (--state_.do_remaining != 0) {
                state_.pc = state_.do_start;
                state_.npc = (state_.do_start + 4) & kAddress24;
            }
        }
        if (events_ != 0) {
            const uint8_t events = events_;
            events_ = 0;
            if ((events & kEventIdle) && request.stop_when_idle) return StopReason::kIdle;
            if ((events & kEventPirWrite) && request.stop_on_pir_write)
                return StopReason::kPirWrite;
            if ((events & kEventIllegal) && request.stop_on_illegal) return StopReason::kIllegal;
        }
    }
    return StopReason::kLimit;
}

void DspCore::Illegal(uint32_t word, uint32_t at) {
    ++illegal_count_;
    last_illegal_address_ = at;
    last_illegal_word_ = word;
    events_ |= kEventIllegal;
}

void DspCore::Execute(uint32_t word, uint32_t at) {
    using isa::Format;
    switch (isa::FormatOf(word)) {
        case Format::kBranch:
            ExecuteBranch(word, at);
            break;
        case Format::kDecrementBranch:
            ExecuteDecrementBranch(word, at);
            break;
        case Format::kCall16:
            ExecuteCall16(word, at);
            break;
        case Format::kLoad16:
            ExecuteLoad16(word, at);
            break;
        case Format::kCauArithmetic:
            ExecuteCauArithmetic(word, at);
            break;
        case Format::kCauLoadStore:
            ExecuteCauLoadStore(word, at);
            break;
        case Format::kDauA:
        case Format::kDauD:
        case Format::kDauB:
        case Format::kDauC:
            ExecuteDau(word, at);
            break;
        case Format::kDauSpecial:
            ExecuteSpecial(word, at);
            break;
        case Format::kDoLoop:
            ExecuteDoLoop(word, at);
            break;
        case Format::kAddImmediate24:
            ExecuteAddImmediate24(word, at);
            break;
        case Format::kGoto24:
            ExecuteGoto24(word, at);
            break;
        case Format::kLoad24:
            ExecuteLoad24(word, at);
            break;
        case Format::kCall24:
            ExecuteCall24(word, at);
            break;
        case Format::kNone:
            Illegal(word, at);
            break;
    }
}

// ---- control flow ----

void DspCore::Transfer(uint32_t target, uint32_t at) {
    target &= kAddress24;
    state_.npc = target;
    NoteTransfer(at, target);
}

uint32_t DspCore::Target16(uint32_t word, uint32_t at, bool* ok) {
    const uint32_t base = isa::common::kBase.Get(word);
    const uint32_t offset = isa::common::kN16.Get(word);
    *ok = true;
    if (base == isa::kNoBaseCode) return offset;
    if (base == isa::kPcCode) {
        // pc-relative targets wrap inside the 64 KiB page of the word: a
        // forward offset up to 0xFFFF and a backward one written as a 16-bit
        // two's complement both land where the source meant.
        return (at & 0xFF0000) | ((at + 8 + offset) & 0xFFFF);
    }
    if (!IsCauRegister(base)) {
        *ok = false;
        return 0;
    }
    return (state_.reg[base] + SignExtend16(offset)) & kAddress24;
}

bool DspCore::Condition(uint32_t code) {
    const DspState& s = state_;
    bool even = false;  // the value of the even code of the pair; odd codes complement it
    switch (code & ~1u) {
        case 2:
            even = !s.n;
            break;  // pl / mi
        case 4:
            even = !s.z;
            break;  // ne / eq
        case 6:
            even = !s.v;
            break;  // vc / vs
        case 8:
            even = !s.c;
            break;  // cc / cs
        case 10:
            even = s.n == s.v;
            break;  // ge / lt
        case 12:
            even = !s.z && s.n == s.v;
            break;  // gt / le
        case 14:
            even = !s.c && !s.z;
            break;  // hi / ls
        case 16:
            even = !s.du;
            break;  // auc / aus
        case 18:
            even = !s.dn;
            break;  // age / alt
        case 20:
            even = !s.dz;
            break;  // ane / aeq
        case 22:
            even = !s.dv;
            break;  // avc / avs
        case 24:
            even = !s.dn && !s.dz;
            break;  // agt / ale
        case 32:
            serial_look_cycle_ = cycle();
            even = !serial_->InputFull(serial_look_cycle_);
            break;  // ibe / ibf
        case 34:
            serial_look_cycle_ = cycle();
            even = serial_->OutputFull(serial_look_cycle_);
            break;  // obf / obe
        case 36:
            even = true;
            break;  // pde / pdf: pdr never fills
        case 38:
            even = processor_.pir == 0;
            break;  // pie / pif: PIR empty / set
        case 40:
            even = true;
            break;  // syc / sys: no sync input
        case 42:
            even = true;
            break;  // fbc / fbs: no flag input
        case 44:
            even = true;
            break;  // ireq1_lo / _hi: line idle
        case 46:
            even = true;
            break;  // ireq2_lo / _hi
        default:
            return false;
    }
    return (code & 1) ? !even : even;
}

void DspCore::ExecuteBranch(uint32_t word, uint32_t at) {
    if (word == 0) return;  // nop
    const uint32_t condition = isa::branch::kCondition.Get(word);
    const uint32_t base = isa::branch::kBase.Get(word);
    const uint32_t offset = isa::branch::kOffset.Get(word);
    if (condition == isa::branch::kConditionReturn) {
        if (offset != 0) return Illegal(word, at);
        if (base == isa::branch::kInterruptReturnBase)
            return Transfer(state_.reg[kInterruptReturnCode], at);
        if (!IsCauRegister(base)) return Illegal(word, at);
        return Transfer(state_.reg[base], at);
    }
    if (isa::IsInvalid(isa::Lookup(isa::kConditionNames, condition))) return Illegal(word, at);
    bool ok = false;
    const uint32_t target = Target16(word, at, &ok);
    if (!ok) return Illegal(word, at);
    if (Condition(condition)) Transfer(target, at);
}

void DspCore::ExecuteDecrementBranch(uint32_t word, uint32_t at) {
    const uint32_t counter = isa::decrement_branch::kCounter.Get(word);
    bool ok = false;
    const uint32_t target = Target16(word, at, &ok);
    if (!ok || !IsCauRegister(counter)) return Illegal(word, at);
    // "rM-- >= 0": the test reads the value before the decrement.
    const uint32_t value = state_.reg[counter];
    state_.reg[counter] = (value - 1) & kAddress24;
    if ((value & kSign24) == 0) Transfer(target, at);
}

void DspCore::ExecuteCall16(uint32_t word, uint32_t at) {
    const uint32_t link = isa::call16::kLink.Get(word);
    bool ok = false;
    const uint32_t target = Target16(word, at, &ok);
    if (!ok || !IsCauRegister(link)) return Illegal(word, at);
    state_.reg[link] = (at + 8) & kAddress24;
    Transfer(target, at);
}

void DspCore::ExecuteLoad16(uint32_t word, uint32_t at) {
    const uint32_t destination = isa::load16::kDestination.Get(word);
    if (IsCauRegister(destination)) {
        bool ok = false;
        const uint32_t value = Target16(word, at, &ok);
        if (!ok) return Illegal(word, at);
        state_.reg[destination] = value;
        return;
    }
    if (destination == isa::load16::kIocCode) {
        state_.ioc = isa::load16::kControlValue.Get(word);
        serial_->Configure(state_.ioc);
        ++effects_;
        return;
    }
    if (destination == isa::load16::kDaucCode && isa::common::kBase.Get(word) == 0) {
        state_.dauc = isa::common::kN16.Get(word);
        return;
    }
    Illegal(word, at);
}

void DspCore::ExecuteAddImmediate24(uint32_t word, uint32_t at) {
    const uint32_t destination = isa::add_immediate24::kDestination.Get(word);
    bool ok = false;
    const uint32_t value = Target16(word, at, &ok);
    if (!ok || !IsCauRegister(destination)) return Illegal(word, at);
    state_.reg[destination] = value;
}

void DspCore::ExecuteDoLoop(uint32_t word, uint32_t at) {
    uint32_t passes = 0;
    if (isa::do_loop::kRegisterForm.Get(word) == 0) {
        if ((word & isa::do_loop::kCountFormZeroMask) != 0) return Illegal(word, at);
        passes = isa::do_loop::kCount.Get(word) + 1;
    } else {
        const uint32_t reg = isa::do_loop::kRegister.Get(word);
        if ((word & isa::do_loop::kRegisterFormZeroMask) != 0 || !IsCauRegister(reg)) {
            return Illegal(word, at);
        }
        passes = state_.reg[reg] + 1;
    }
    const uint32_t words = isa::do_loop::kK.Get(word) + 1;
    state_.do_start = (at + 4) & kAddress24;
    state_.do_last = (at + 4 * words) & kAddress24;
    state_.do_remaining = passes;
}

void DspCore::ExecuteGoto24(uint32_t word, uint32_t at) {
    const uint32_t base = isa::goto24::kBase.Get(word);
    const uint32_t address = isa::GetAddress24(word);
    if (base == isa::kNoBaseCode) return Transfer(address, at);
    if (base == isa::kPcCode) return Transfer(at + 8 + address, at);
    if (!IsCauRegister(base)) return Illegal(word, at);
    Transfer(state_.reg[base] + address, at);
}

void DspCore::ExecuteLoad24(uint32_t word, uint32_t at) {
    const uint32_t destination = isa::load24::kDestination.Get(word);
    if (!IsCauRegister(destination)) return Illegal(word, at);
    state_.reg[destination] = isa::GetAddress24(word);
}

void DspCore::ExecuteCall24(uint32_t word, uint32_t at) {
    const uint32_t link = isa::call24::kLink.Get(word);
    if (!IsCauRegister(link)) return Illegal(word, at);
    state_.reg[link] = (at + 8) & kAddress24;
    Transfer(isa::GetAddress24(word), at);
}

// ---- spin detection ----
//
// A program that reaches the same transfer with the same state twice, with
// no store, I/O write or serial-port change in between, repeats itself for
// ever: only the host (between runs) or a device event can free it. The
// state is sampled every kSpinInterval instructions at a taken transfer.

void DspCore::NoteTransfer(uint32_t at, uint32_t target) {
    if (!spin_.armed && instructions_ < spin_.next_check) return;
    auto take = [&] {
        spin_.valid = true;
        spin_.armed = false;
        spin_.transfer_at = at;
        spin_.target = target;
        spin_.effects = effects_;
        spin_.serial_epoch = serial_->Epoch();
        spin_.snapshot = state_;
        spin_.cycle = cycle();
        spin_.next_check = instructions_ + kSpinInterval;
    };
    if (!spin_.valid) return take();
    if (!spin_.armed) {
        spin_.armed = true;
        spin_.searched = 0;
    }
    if (at == spin_.transfer_at && target == spin_.target) {
        if (effects_ == spin_.effects && serial_->Epoch() == spin_.serial_epoch &&
            std::memcmp(&state_, &spin_.snapshot, sizeof state_) == 0) {
            events_ |= kEventIdle;
            // A program that tests the port in its spin saw it unchanged at
            // its last test, which may lie a few cycles back.
            idle_cycle_ = serial_look_cycle_ >= spin_.cycle ? serial_look_cycle_ : cycle();
            spin_.armed = false;
            spin_.next_check = instructions_ + kSpinInterval;
            return;
        }
        return take();
    }
    if (++spin_.searched > kSpinSearch) take();
}

}  // namespace talvor::board
