// CAU arithmetic (16-bit and "e" 24-bit forms) and the load/store format.
#include "board/dsp_alu.h"
#include "board/dsp_core.h"
#include "board/dsp_processor.h"
#include "board/dsp_registers.h"
#include "isa/isa.h"

namespace talvor::board {

// Decodes and runs one CAU arithmetic word in either its immediate or its register form. A bad
// destination, operand register or condition code sends the word to Illegal. Flags come from the
// ALU at 16 or 24 bits, and 16-bit results are sign-extended before they reach the register.
void DspCore::ExecuteCauArithmetic(uint32_t word, uint32_t at) {
    namespace f = isa::cau;
    const bool wide = f::kExtended.Get(word) != 0;
    // The "e" forms work on 24 bits and the plain forms on 16, so the same operation code can give
    // different carries and overflows depending on this bit.
    const unsigned bits = wide ? 24 : 16;
    const uint32_t op = f::kOperation.Get(word);
    const uint32_t rd = f::kDestination.Get(word);
    if (!IsCauRegister(rd)) return Illegal(word, at);
    // A 16-bit result such as 0x8000 is stored sign-extended as a negative value. A 24-bit result
    // is stored as the ALU returned it.
    auto widen = [&](uint32_t r) { return wide ? r : SignExtend16(r); };
    auto set_flags = [&](const AluOut& out) {
        state_.n = out.n;
        state_.z = out.z;
        state_.v = out.v;
        state_.c = out.c;
    };

    if (f::kImmediateForm.Get(word)) {
        // The immediate form has its own operation table, and any operation marked invalid there
        // is illegal even if the register form allows it.
        if (isa::kCauImmediateOperations[op].shape == isa::CauShape::kInvalid) {
            return Illegal(word, at);
        }
        uint32_t immediate = f::kImmediate.Get(word);
        // Arithmetic immediates are signed, logic masks are not.
        if (wide && !IsLogic(op)) immediate = SignExtend16(immediate);
        // Reverse subtract has no ALU operation of its own, so it runs as a subtract with the
        // operands swapped: the immediate minus rD.
        AluOut out = op == isa::kCauReverseSubtract
                         ? Alu(isa::kCauSubtract, immediate, state_.reg[rd], bits)
                         : Alu(op, state_.reg[rd], immediate, bits);
        set_flags(out);
        // Compare and test only set flags and leave rD unchanged.
        if (op != isa::kCauCompare && op != isa::kCauTest) state_.reg[rd] = widen(out.value);
        return;
    }

    const uint32_t s2 = f::kSource2.Get(word);
    const bool has_s1 = f::kHasSource1.Get(word) != 0;
    const uint32_t s1_code = f::kSource1.Get(word);
    // A move is an add whose source-2 field holds the move code. It copies rS1 into rD and does no
    // addition.
    const bool is_move = op == isa::kCauAdd && has_s1 && s2 == f::kSource2Move;
    // A step is an add or subtract with no rS1, the step code in source 2 and a zero source-1
    // field. It adds or subtracts 1 from rD.
    const bool is_step = (op == isa::kCauAdd || op == isa::kCauSubtract) && !has_s1 &&
                         s2 == f::kSource2Step && s1_code == 0;
    // Without an rS1 field, rD is the first operand, so the word computes rD = rD op rS2.
    const uint32_t s1 = has_s1 ? s1_code : rd;
    // Only the two-operand shapes read rS1.
    const isa::CauShape shape = isa::kCauRegisterOperations[op].shape;
    const bool reads_s1 = shape == isa::CauShape::kBinary || shape == isa::CauShape::kReversed;
    // A move checks only its source and a step has nothing to check. Other words need a valid rS2,
    // and need a valid rS1 only when their shape reads it.
    const bool valid = is_move   ? IsCauRegister(s1_code)
                       : is_step ? true
                                 : IsCauRegister(s2) && (!reads_s1 || IsCauRegister(s1));
    const bool conditional = f::kConditional.Get(word) != 0;
    const uint32_t condition = f::kCondition.Get(word);
    // Condition codes 0 and 1 are illegal on a conditional word. When a valid condition fails, the
    // word does nothing and even the flags stay as they were.
    if (!valid || (conditional && condition < 2)) return Illegal(word, at);
    if (conditional && !Condition(condition)) return;

    if (is_move) {
        const uint32_t mask = wide ? kAddress24 : 0xFFFF;
        const uint32_t value = state_.reg[s1_code] & mask;
        // A move sets N from the top bit of the masked value (bit 15 at 16 bits, so 0x8000 sets N)
        // and Z when that value is zero, and it clears V and C.
        set_flags(AluOut{value, ((value >> (bits - 1)) & 1) != 0, value == 0, false, false});
        state_.reg[rd] = widen(value);
        return;
    }
    if (is_step) {
        AluOut out = Alu(op, state_.reg[rd], 1, bits);
        set_flags(out);
        state_.reg[rd] = widen(out.value);
        return;
    }
    // Compare and test always pair rD with rS2 and ignore any rS1.
    if (op == isa::kCauCompare || op == isa::kCauTest) {
        set_flags(Alu(op, state_.reg[rd], state_.reg[s2], bits));
        return;
    }
    const AluOut out = Alu(op, state_.reg[s1], state_.reg[s2], bits);
    set_flags(out);
    state_.reg[rd] = widen(out.value);
}

// Bit-reversed pointer stepping, done as the ALU's hash operation at 24 bits.
uint32_t DspCore::ReverseAdd(uint32_t a, uint32_t b) {
    return Alu(isa::kCauHash, a, b, 24).value;
}

// Gives the pointer's value before modification as the address and then post-modifies the pointer.
// It returns false, which callers turn into Illegal, when the pointer or increment register is not
// a CAU register.
bool DspCore::MemoryReference(uint32_t word, uint32_t bytes, uint32_t* address) {
    namespace f = isa::load_store;
    const uint32_t pointer = f::kPointer.Get(word);
    const uint32_t increment = f::kIncrement.Get(word);
    const bool reverse = f::kReverse.Get(word) != 0;
    if (!IsCauRegister(pointer)) return false;
    const uint32_t p = state_.reg[pointer];
    *address = p;
    uint32_t step = 0;
    switch (increment) {
        case f::kIncrementNone:
            return true;
        case f::kIncrementDecrement:
            // Decrement steps back by the operand size and wraps at 24 bits: a pointer of 0x000002
            // with a 4-byte operand becomes 0xFFFFFE. The reverse bit is ignored here.
            state_.reg[pointer] = (p - bytes) & kAddress24;
            return true;
        case f::kIncrementStep:
            step = bytes;
            break;
        // Any other increment code names a register whose value is the step.
        default:
            if (!IsCauRegister(increment)) return false;
            step = state_.reg[increment];
            break;
    }
    state_.reg[pointer] = reverse ? ReverseAdd(p, step) : (p + step) & kAddress24;
    return true;
}

uint32_t DspCore::LoadMemory(uint32_t address, uint32_t size_code) {
    // Any size that is not 1 or 2 bytes reads a full 32-bit word.
    switch (BytesOfSize(size_code)) {
        case 1:
            return processor_.read8(address);
        case 2:
            return processor_.read16(address);
        default:
            return processor_.read32(address);
    }
}

void DspCore::StoreMemory(uint32_t address, uint32_t value, uint32_t size_code) {
    // The store is noted before memory changes, so the spin detector and a running block's code
    // watch see every program store.
    NoteStore(address);
    switch (BytesOfSize(size_code)) {
        case 1:
            processor_.write8(address, static_cast<uint8_t>(value));
            break;
        case 2:
            processor_.write16(address, static_cast<uint16_t>(value));
            break;
        default:
            processor_.write32(address, value);
            break;
    }
}

// Unknown codes clear ok and read as 0. Reading ibuf consumes input from the serial device at the
// current cycle.
uint32_t DspCore::ReadIo(uint32_t code, bool* ok) {
    *ok = true;
    switch (code) {
        case isa::kIoIbuf:
            return serial_->TakeInput(cycle());
        case isa::kIoObuf:
            return obuf_;
        case isa::kIoPdr:
            return state_.pdr;
        case isa::kIoPiop:
            return state_.piop;
        case isa::kIoPdr2:
            return state_.pdr2;
        case isa::kIoPir:
            return processor_.pir;
        case isa::kIoPcw:
            return state_.pcw;
        default:
            *ok = false;
            return 0;
    }
}

void DspCore::WriteIo(uint32_t code, uint32_t value, uint32_t size_code, bool* ok) {
    *ok = true;
    // Each write counts as an effect for the spin detector, including writes to ibuf and to
    // unknown codes.
    ++effects_;
    const uint32_t bytes = BytesOfSize(size_code);
    // Keeps only the low bytes of the size, so 2 bytes gives the mask 0xFFFF. Four bytes is
    // handled apart because 1u << 32 is undefined.
    const uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    value &= mask;
    switch (code) {
        case isa::kIoIbuf:
            break;  // the input buffer is the device's to fill
        case isa::kIoObuf:
            obuf_ = value;
            serial_->Output(value, static_cast<int>(bytes), cycle());
            break;
        case isa::kIoPdr:
            state_.pdr = value;
            break;
        case isa::kIoPiop:
            state_.piop = value;
            break;
        case isa::kIoPdr2:
            state_.pdr2 = value;
            break;
        case isa::kIoPir:
            // PIR holds 16 bits, and writing it raises the event that can end a run.
            processor_.pir = static_cast<uint16_t>(value);
            events_ |= kEventPirWrite;
            break;
        case isa::kIoPcw:
            state_.pcw = value;
            break;
        default:
            *ok = false;
            break;
    }
}

// The register-form and indirect bits choose one of four address modes. In each mode the word
// either stores register R or loads it, with pc as a possible R.
void DspCore::ExecuteCauLoadStore(uint32_t word, uint32_t at) {
    namespace f = isa::load_store;
    const bool store = f::kStore.Get(word) != 0;
    const uint32_t size = f::kSize.Get(word);
    const uint32_t reg = f::kRegister.Get(word);
    const bool register_form = f::kRegisterForm.Get(word) != 0;
    const bool indirect = f::kIndirect.Get(word) != 0;
    const uint32_t bytes = BytesOfSize(size);

    // R is a base-register field: "pc" reads as this word's address + 8, and
    // loading it is a transfer of control with a delay slot.
    auto read_r = [&](uint32_t* value) {
        if (reg == isa::kPcCode) {
            *value = (at + 8) & kAddress24;
            return true;
        }
        if (!IsCauRegister(reg)) return false;
        *value = state_.reg[reg];
        return true;
    };
    auto write_r = [&](uint32_t raw) {
        // LoadedValue merges the raw load with the size rules, and for pc the base it gets is the
        // delayed return address at + 8.
        if (reg == isa::kPcCode) return Transfer(LoadedValue(raw, size, at + 8), at);
        state_.reg[reg] = LoadedValue(raw, size, state_.reg[reg]);
    };
    // R is checked up front, so read_r's result can be ignored below.
    const bool r_ok = reg == isa::kPcCode || IsCauRegister(reg);

    if (!register_form && !indirect) {  // direct address
        if (!r_ok) return Illegal(word, at);
        const uint32_t address = f::kAddress.Get(word);
        if (store) {
            uint32_t value = 0;
            read_r(&value);
            StoreMemory(address, StoredValue(value, size), size);
        } else {
            write_r(LoadMemory(address, size));
        }
        return;
    }
    // Here memory and an I/O register swap directly: a store writes the I/O register to memory,
    // and a load writes memory into the I/O register.
    if (!register_form && indirect) {  // I/O register through a memory reference
        bool ok = false;
        if (isa::IsInvalid(isa::Lookup(isa::kIoRegisterNames, reg))) return Illegal(word, at);
        uint32_t address = 0;
        if (!MemoryReference(word, bytes, &address)) return Illegal(word, at);
        if (store) {
            StoreMemory(address, ReadIo(reg, &ok), size);
        } else {
            WriteIo(reg, LoadMemory(address, size), size, &ok);
        }
        return;
    }
    if (register_form && !indirect) {  // register and I/O register
        const uint32_t io = f::kIoRegister.Get(word);
        // This form must leave the pointer field zero.
        if (f::kPointer.Get(word) != 0 || !r_ok ||
            isa::IsInvalid(isa::Lookup(isa::kIoRegisterNames, io))) {
            return Illegal(word, at);
        }
        bool ok = false;
        if (store) {
            uint32_t value = 0;
            read_r(&value);
            WriteIo(io, StoredValue(value, size), size, &ok);
        } else {
            write_r(ReadIo(io, &ok));
        }
        return;
    }
    // register through a memory reference
    if (!r_ok) return Illegal(word, at);
    uint32_t address = 0;
    // On a store, R is read before the pointer moves. On a load, the loaded value is written after
    // the post-modification, so when R is the pointer the loaded value replaces the stepped
    // pointer.
    if (store) {
        uint32_t value = 0;
        read_r(&value);  // the value before any post-modification of the pointer
        if (!MemoryReference(word, bytes, &address)) return Illegal(word, at);
        StoreMemory(address, StoredValue(value, size), size);
    } else {
        if (!MemoryReference(word, bytes, &address)) return Illegal(word, at);
        write_r(LoadMemory(address, size));
    }
}

}  // namespace talvor::board
