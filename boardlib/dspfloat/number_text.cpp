// Number text: the fixed-width scientific form and the text readers.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "talvor.h"

namespace {

// The one text buffer of this library, shared by both formatters. A mantissa
// that rounds up to 10 makes the text 14 characters long.
char number_text[24];

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Exponents this large already give 0 or infinity; keeping k bounded keeps
// the arithmetic defined for any run of digits.
constexpr int kExponentCap = 100000;

char* format_ieee(uint32_t w) {
    float x;
    std::memcpy(&x, &w, sizeof x);
    // Negative zero is zero as well: its logarithm has no integral part.
    if ((w & 0x7FFFFFFFu) == 0) {
        std::strcpy(number_text, "+0.000000E+00");
        return number_text;
    }
    if ((w & 0x7F800000u) == 0x7F800000u) {
        std::strcpy(number_text, "infinity     ");
        return number_text;
    }
    char sign = '+';
    if (x < 0.0f) {
        sign = '-';
        x = -x;
    }
    // The logarithm is rounded to single precision on purpose: the printed
    // mantissa depends on it.
    const float logarithm = static_cast<float>(std::log10(static_cast<double>(x)));
    double integral;
    const double fraction = std::modf(static_cast<double>(logarithm), &integral);
    const double mantissa = std::pow(10.0, fraction);
    int n = static_cast<int>(integral);
    char exponent_sign = '+';
    if (n < 0) {
        exponent_sign = '-';
        n = -n;
    }
    std::snprintf(number_text, sizeof number_text, "%c%7.6fE%c%02d", sign, mantissa, exponent_sign,
                  n);
    return number_text;
}

}  // namespace

extern "C" char* TALVOR_IeeeToA(const float* value) {
    uint32_t w;
    std::memcpy(&w, value, sizeof w);
    return format_ieee(w);
}

extern "C" char* TALVOR_DspfToA(const uint32_t* word) {
    uint32_t copy = *word;
    TALVOR_DspfToIeee(&copy);
    return format_ieee(copy);
}

extern "C" int TALVOR_AToIeee(const char* text, float* value) {
    const char* p = text;
    while (is_blank(*p)) ++p;
    double sign = 1.0;
    if (*p == '+' || *p == '-') {
        if (*p == '-') sign = -1.0;
        ++p;
    }
    while (is_blank(*p)) ++p;
    if (!is_digit(*p)) return 0;

    double d = 0.0;
    while (is_digit(*p)) d = d * 10.0 + (*p++ - '0');
    if (*p == '.') {
        ++p;
        double place = 0.1;
        while (is_digit(*p)) {
            d = (*p++ - '0') * place + d;
            place *= 0.1;
        }
    }
    d *= sign;
    if (*p != 'E' && *p != 'e') {
        *value = static_cast<float>(d);
        return static_cast<int>(p - text);
    }
    ++p;
    int exponent_sign = 1;
    if (*p == '+' || *p == '-') {
        if (*p == '-') exponent_sign = -1;
        ++p;
    }
    if (!is_digit(*p)) return 0;
    int k = 0;
    while (is_digit(*p)) {
        if (k < kExponentCap) k = k * 10 + (*p - '0');
        ++p;
    }
    // Zero stays zero whatever the exponent (0 x infinity would be NaN).
    if (d != 0.0) d *= std::pow(10.0, exponent_sign * k);
    *value = static_cast<float>(d);
    return static_cast<int>(p - text);
}

extern "C" int TALVOR_AToDspf(const char* text, uint32_t* word) {
    float value;
    const int count = TALVOR_AToIeee(text, &value);
    if (count != 0) {
        std::memcpy(word, &value, sizeof *word);
        TALVOR_IeeeToDspf(word);
    }
    return count;
}
