// The text outputs: hexified object and the three symbol table forms.
#include <cstdio>

#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

// Element type of the ".dsh" array: it must be 32 bits wide on the host that
// compiles it (a long is 64 bits on LP64 hosts).
constexpr const char* kDshElementType = "unsigned int";

std::string hex8(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// "%-25s": left-aligned in 25 columns; a longer name is written whole.
std::string padded_name(const std::string& name) {
    std::string text = name;
    if (text.size() < 25) text.append(25 - text.size(), ' ');
    return text;
}

struct SymbolLineForm {
    const char* first_line_before_name;  // text before the source name
    const char* first_line_after_name;   // text after it, with the line end
    const char* line_start;              // before the padded symbol name
    const char* before_value;            // between name and hex value
    const char* before_type;             // between value and type text
    const char* line_end;                // after the type text
    const char* closing_lines;
};

std::string symbol_table(const SymbolLineForm& form, std::span<const Symbol> symbols,
                         std::string_view input_as_typed) {
    std::string text = form.first_line_before_name;
    text += source_name(input_as_typed);
    text += form.first_line_after_name;
    text += "\n";
    for (const Symbol& symbol : symbols) {
        text += form.line_start;
        text += padded_name(symbol.name);
        text += form.before_value;
        text += hex8(symbol.value);
        text += form.before_type;
        text += symbol_type_text(symbol.type);
        text += form.line_end;
    }
    text += form.closing_lines;
    return text;
}

}  // namespace

// Built by appending only: GCC 12 at -O3 misreads a literal prepended to a
// temporary string (literal + std::string&&) as an overlapping copy.
std::string dsh_text(std::span<const uint32_t> image_words, std::string_view input_as_typed) {
    std::string text = "/* hexified output from ";
    text += source_name(input_as_typed);
    text += " */\n\n";
    text += kDshElementType;
    text += ' ';
    text += array_name(input_as_typed);
    text += "[] = {\n\n";
    for (uint32_t word : image_words) {
        text += "               0x";
        text += hex8(word);
        text += ",\n";
    }
    text += "\n       };\n";
    return text;
}

std::string dss_text(std::span<const Symbol> symbols, std::string_view input_as_typed) {
    static constexpr SymbolLineForm kForm{
        "Global symbol values from ", "\n", "  ", "     ", "    ", "\n", "\n\n"};
    return symbol_table(kForm, symbols, input_as_typed);
}

std::string dsa_text(std::span<const Symbol> symbols, std::string_view input_as_typed) {
    static constexpr SymbolLineForm kForm{"constant /* global symbol values from ",
                                          " */\n",
                                          "  ",
                                          "     = ",
                                          ",    /* ",
                                          " */\n",
                                          "\n       ;\n"};
    return symbol_table(kForm, symbols, input_as_typed);
}

std::string dsc_text(std::span<const Symbol> symbols, std::string_view input_as_typed) {
    static constexpr SymbolLineForm kForm{"/* global symbol values from ",
                                          " */\n",
                                          "#define DSP_",
                                          "     0x",
                                          "L     /* ",
                                          " */\n",
                                          "\n\n"};
    return symbol_table(kForm, symbols, input_as_typed);
}

}  // namespace talvor::formats
