// Bit fields of the 32-bit instruction word, by format. Every reader and
// writer of instruction words goes through these so that they cannot drift.
#pragma once

#include <cstdint>

namespace talvor::isa {

// An unsigned field of `width` bits whose lowest bit is `low`.
struct Field {
    unsigned low;
    unsigned width;

    // Mask of the field's value, not shifted into place.
    constexpr uint32_t ValueMask() const {
        return width >= 32 ? 0xFFFFFFFFu : ((uint32_t{1} << width) - 1u);
    }
    // Mask of the field's bits inside the word.
    constexpr uint32_t WordMask() const { return ValueMask() << low; }
    // The field's value read from `word`.
    constexpr uint32_t Get(uint32_t word) const { return (word >> low) & ValueMask(); }
    // `value` placed into the field (bits above the width are dropped).
    constexpr uint32_t Put(uint32_t value) const { return (value & ValueMask()) << low; }
    // True when `value` fits the field without loss.
    constexpr bool Fits(uint32_t value) const { return (value & ~ValueMask()) == 0; }
};

// Field of bits high..low (inclusive), as the instruction tables write them.
constexpr Field Bits(unsigned high, unsigned low) {
    return Field{low, high - low + 1};
}
constexpr Field Bit(unsigned bit) {
    return Field{bit, 1};
}

// Fields shared by several formats.
namespace common {
inline constexpr Field kGroup = Bits(31, 26);     // opcode group G, selects the format
inline constexpr Field kBase = Bits(20, 16);      // base register H of 16-bit targets
inline constexpr Field kN16 = Bits(15, 0);        // 16-bit offset, address or immediate
inline constexpr Field kRegister = Bits(25, 21);  // register of G 3, 4, 5 and 37
}  // namespace common

// G 0, 1: conditional branch, return, nop. The condition reaches into bit 26,
// so G 1 holds condition codes 32 to 63.
namespace branch {
inline constexpr Field kCondition = Bits(26, 21);
inline constexpr Field kBase = common::kBase;
inline constexpr Field kOffset = common::kN16;
inline constexpr uint32_t kConditionReturn = 1;       // condition code of return/ireturn
inline constexpr uint32_t kInterruptReturnBase = 30;  // H of "ireturn"
}  // namespace branch

// G 3: decrement a counter register and branch while it stays >= 0.
namespace decrement_branch {
inline constexpr Field kCounter = common::kRegister;
}

// G 4: call with a 16-bit target; the link register is bits 25..21.
namespace call16 {
inline constexpr Field kLink = common::kRegister;
}

// G 5: 16-bit register load / add immediate, and the ioc and dauc settings.
namespace load16 {
inline constexpr Field kDestination = common::kRegister;
inline constexpr Field kControlValue = Bits(20, 0);  // value of "ioc" (21 bits)
inline constexpr uint32_t kDaucCode = 26;            // destination code of "dauc"
inline constexpr uint32_t kIocCode = 27;             // destination code of "ioc"
}  // namespace load16

// G 37: add a 16-bit value (or base + offset) to a register, "e" form.
namespace add_immediate24 {
inline constexpr Field kDestination = common::kRegister;
}

// G 6 and 38: CAU arithmetic. G 38 is G 6 with bit 31 set: the "e" suffix.
namespace cau {
inline constexpr Field kExtended = Bit(31);       // set: destination printed with "e"
inline constexpr Field kImmediateForm = Bit(25);  // set: immediate form
inline constexpr Field kOperation = Bits(24, 21);
inline constexpr Field kDestination = Bits(20, 16);
// Register form only.
inline constexpr Field kCondition = Bits(15, 12);  // condition codes 0..15 only
inline constexpr Field kHasSource1 = Bit(11);      // clear: rS1 is rD itself
inline constexpr Field kConditional = Bit(10);     // set: "if ( cond ) " prefix
inline constexpr Field kSource2 = Bits(9, 5);
inline constexpr Field kSource1 = Bits(4, 0);
inline constexpr uint32_t kSource2Move = 16;  // rS2 code of "rD = rS" (op 0, rS1 given)
inline constexpr uint32_t kSource2Step = 23;  // rS2 code of "rD++"/"rD--" (op 0/4)
// Immediate form only.
inline constexpr Field kImmediate = common::kN16;
}  // namespace cau

// G 7: CAU load and store. Bits 25 and 21 together choose the sub-form.
namespace load_store {
inline constexpr Field kRegisterForm = Bit(25);  // sub-form bit 1 (high)
inline constexpr Field kStore = Bit(24);         // set: store, clear: load
inline constexpr Field kSize = Bits(23, 22);
inline constexpr Field kIndirect = Bit(21);       // sub-form bit 2 (low)
inline constexpr Field kRegister = Bits(20, 16);  // R (base register) or I/O register
inline constexpr Field kAddress = common::kN16;   // sub-form 0,0: direct address
inline constexpr Field kReverse = Bit(10);        // bit-reverse letter "r"
inline constexpr Field kPointer = Bits(9, 5);     // memory reference pointer rP
inline constexpr Field kIncrement = Bits(4, 0);   // increment code or register
inline constexpr Field kIoRegister = Bits(4, 0);  // sub-form 1,0: I/O register
// Increment codes that are not a register.
inline constexpr uint32_t kIncrementNone = 16;       // "*rP"
inline constexpr uint32_t kIncrementDecrement = 22;  // "*rP--"
inline constexpr uint32_t kIncrementStep = 23;       // "*rP++" (or "##" with reverse)
}  // namespace load_store

// G 8 to 31: DAU formats. Each of X, Y and Z has a pointer (rP) and an
// increment (rI) field.
namespace dau {
inline constexpr Field kMultiplicand = Bits(28, 26);  // M (G 8 to 29)
inline constexpr Field kFunction = Bits(26, 23);      // special function (G 30, 31)
inline constexpr Field kZReverse = Bit(25);           // letter "r" after Z
inline constexpr Field kNegate = Bit(24);             // "- " before the first term
inline constexpr Field kSign = Bit(23);               // set: "-", clear: "+"
inline constexpr Field kAccumulator = Bits(22, 21);   // aN
inline constexpr Field kXPointer = Bits(20, 17);
inline constexpr Field kXIncrement = Bits(16, 14);
inline constexpr Field kYPointer = Bits(13, 10);
inline constexpr Field kYIncrement = Bits(9, 7);
inline constexpr Field kZPointer = Bits(6, 3);
inline constexpr Field kZIncrement = Bits(2, 0);
}  // namespace dau

// G 35: do loop. K counts the instructions of the loop body.
namespace do_loop {
inline constexpr Field kRegisterForm = Bit(21);  // set: repeat count from a register
inline constexpr Field kK = Bits(20, 16);
inline constexpr Field kCount = Bits(10, 0);    // count form: repeat count minus 1
inline constexpr Field kRegister = Bits(4, 0);  // register form: CAU register
// Bits that must be zero in each form.
inline constexpr uint32_t kCountFormZeroMask = Bits(25, 21).WordMask() | Bits(15, 11).WordMask();
inline constexpr uint32_t kRegisterFormZeroMask = Bits(25, 22).WordMask() | Bits(15, 5).WordMask();
}  // namespace do_loop

// G 40 to 47: goto a 24-bit address, optionally relative to a base register.
namespace goto24 {
inline constexpr Field kBase = common::kBase;
}

// G 48 to 55: load a 24-bit value into a register ("e" form).
namespace load24 {
inline constexpr Field kDestination = Bits(20, 16);
}

// G 56 to 63: call a 24-bit address; the link register is bits 20..16.
namespace call24 {
inline constexpr Field kLink = Bits(20, 16);
}

}  // namespace talvor::isa
