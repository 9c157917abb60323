// Arbitrary source text must never crash or hang the assembler; every input
// ends either in an image or in a diagnostic.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "assembler/assembler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The first byte picks the options, the rest is the source. With bit 2
    // the text becomes the body of a function, so that mutations land in the
    // statement parsers rather than in the declarations.
    talvor::assembler::Options options;
    options.input = "fuzz.dsp";
    bool body = false;
    if (size > 0) {
        options.passes = (data[0] & 1) ? 2 : 1;
        options.auto_nops = (data[0] & 2) != 0;
        body = (data[0] & 4) != 0;
        ++data;
        --size;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    if (body) text = "f {\n" + text + "\n}\n";
    std::istringstream source(text);
    std::ostringstream console;
    const talvor::assembler::Assembly assembly =
        talvor::assembler::Assemble(options, source, console);
    if (assembly.ok &&
        (assembly.image_words.size() < 3 || assembly.image_words.size() * 4 > 65520)) {
        __builtin_trap();
    }
    return 0;
}
