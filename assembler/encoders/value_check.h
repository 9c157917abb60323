// The range check of values placed into instruction fields: a value is
// accepted when its magnitude, read as a signed 32-bit number, does not
// exceed the field's limit, and is then stored as value AND limit (so a
// negative offset lands in two's complement within the field).
#pragma once

#include <cstdint>
#include <optional>

namespace talvor::assembler::encode {

inline constexpr uint32_t kLimit16 = 0xFFFF;
inline constexpr uint32_t kLimit24 = 0xFFFFFF;

constexpr std::optional<uint32_t> FitField(uint32_t value, uint32_t limit) {
    const int64_t signed_value = static_cast<int32_t>(value);
    const int64_t magnitude = signed_value < 0 ? -signed_value : signed_value;
    if (magnitude > static_cast<int64_t>(limit)) return std::nullopt;
    return value & limit;
}

}  // namespace talvor::assembler::encode
