#pragma once
// DSP programs written as source and assembled in process by quillon.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "board/dsp_processor.h"

namespace talvor::board::testing {

struct SourceProgram {
    bool ok = false;
    std::string console;                      // quillon's messages
    std::vector<uint32_t> image;              // the KV image, magic to terminator
    std::map<std::string, uint32_t> symbols;  // global symbols and their values

    // Assembles `text` with two passes and automatic nops.
    static SourceProgram Assemble(const std::string& text) {
        assembler::Options options;
        options.passes = 2;
        options.input = "test.dsp";
        std::istringstream source(text);
        std::ostringstream console;
        const assembler::Assembly assembly = assembler::Assemble(options, source, console);
        SourceProgram program;
        program.ok = assembly.ok;
        program.console = console.str();
        program.image = assembly.image_words;
        for (const formats::Symbol& symbol : assembly.symbols)
            program.symbols[symbol.name] = symbol.value;
        return program;
    }

    // Writes the image's records into `dsp`, as a loader does.
    void LoadInto(DspProcessor& dsp) const {
        size_t i = 1;  // after the magic
        while (i + 1 < image.size() && image[i] != 0xFFFFFFFFu) {
            const uint32_t address = image[i];
            const uint32_t words = image[i + 1] / 4;
            i += 2;
            for (uint32_t k = 0; k < words && i < image.size(); ++k, ++i)
                dsp.write32(address + 4 * k, image[i]);
        }
    }
    uint32_t at(const std::string& name) const {
        auto found = symbols.find(name);
        return found == symbols.end() ? 0xFFFFFFFFu : found->second;
    }
};

// Runs `program` from its function "main" until it writes PIR.
inline StopReason RunToPir(const SourceProgram& program, DspProcessor& dsp,
                           uint64_t budget = 1000000) {
    program.LoadInto(dsp);
    DspCore& core = dsp.core();
    core.Reset();
    core.state().pc = program.at("main");
    core.state().npc = core.state().pc + 4;
    RunRequest request;
    request.max_instructions = budget;
    request.stop_on_pir_write = true;
    request.stop_on_illegal = true;
    return core.Run(request);
}

}  // namespace talvor::board::testing
