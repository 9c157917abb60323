// talvor-sim: runs a DSP program file on a modelled processor and prints
// where it stopped, its registers and the memory asked for.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/dsp_processor.h"
#include "board/sim/program_file.h"
#include "board/sim/report.h"
#include "board/sim/sim_options.h"
#include "decoder/decode.h"
#include "talvor_version.h"

namespace {

using namespace talvor::board;

// Gives the text printed after "stopped: " for each reason; the empty string covers a value
// outside the listed enumerators.
const char* Describe(StopReason reason) {
    switch (reason) {
        case StopReason::kLimit:
            return "instruction count reached";
        case StopReason::kAddress:
            return "stop address reached";
        case StopReason::kPirWrite:
            return "program wrote PIR";
        case StopReason::kIdle:
            return "program spins waiting for the host or a device";
        case StopReason::kIllegal:
            return "undecodable instruction";
        case StopReason::kHostWaiting:
            return "the host wants the board";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "talvor-sim")) return 0;
    std::string error;
    // The arguments after the program name are parsed; on failure the error and the usage go to
    // stderr and the exit status is 1.
    auto options = sim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), &error);
    if (!options) {
        std::fprintf(stderr, "talvor-sim: %s\n%s", error.c_str(), sim::SimUsage());
        return 1;
    }
    if (options->help) {
        std::fputs(sim::SimUsage(), stdout);
        return 0;
    }
    auto dsp = std::make_unique<DspProcessor>();
    std::string kind;
    std::map<std::string, uint32_t> symbols;
    // Besides filling the processor's memory, loading reports the file's kind, printed in the
    // report, and its symbols, which resolve the address options below.
    if (!sim::LoadProgramFile(options->file, *dsp, &kind, &symbols, &error)) {
        std::fprintf(stderr, "talvor-sim: %s: %s\n", options->file.c_str(), error.c_str());
        return 1;
    }
    // Addresses may name the program's symbols, so they are read now.
    auto resolve = [&](const char* option, const std::string& text, uint32_t* address) {
        // On failure, the message names the option, so the user sees which argument was wrong.
        if (sim::ResolveAddress(text, symbols, address)) return true;
        std::fprintf(stderr,
                     "talvor-sim: %s: \"%s\" is neither a symbol of %s nor a hexadecimal address "
                     "up to FFFFFF\n",
                     option, text.c_str(), options->file.c_str());
        return false;
    };
    uint32_t start = 0;
    // Without --until the stop address stays kNoStopAddress, so only the count or another stop
    // reason ends the run.
    uint32_t until = kNoStopAddress;
    if (!resolve("--start", options->start, &start)) return 1;
    if (!options->until.empty() && !resolve("--until", options->until, &until)) return 1;
    std::vector<uint32_t> dump_addresses;
    for (const sim::MemoryRange& range : options->dumps) {
        uint32_t address = 0;
        // Every dump address is resolved before anything runs, so a bad name fails early;
        // dump_addresses stays index-parallel to options->dumps for the printing loop.
        if (!resolve(range.floats ? "--floats" : "--dump", range.where, &address)) return 1;
        dump_addresses.push_back(address);
    }

    DspCore& core = dsp->core();
    core.set_engine(options->engine);
    // The engine is set whatever happens; only verbose runs report which one it is.
    if (options->verbose) {
        std::string no_jit;
        if (options->engine == DspEngine::kJit && !JitAvailable(&no_jit)) {
            // Not an error: the run goes on, as fast as on the blocks engine.
            std::fprintf(stderr,
                         "talvor-sim: engine jit, running as blocks: it cannot run here (%s)\n",
                         no_jit.c_str());
        } else {
            std::fprintf(stderr, "talvor-sim: engine %s\n", EngineName(options->engine));
        }
    }
    // Reset comes first so the pc and npc set next are the ones the run starts from; npc is the
    // following word, e.g. start 0x100 gives npc 0x104.
    core.Reset();
    core.state().pc = start;
    core.state().npc = (start + 4) & DspProcessor::kAddressMask;

    RunRequest request;
    request.stop_address = until;
    request.stop_on_pir_write = options->stop_on_pir;
    // Both stops are always on, so an undecodable word or a spinning program ends the run instead
    // of using up the count.
    request.stop_on_illegal = true;
    request.stop_when_idle = true;
    StopReason reason = StopReason::kLimit;
    if (options->trace) {
        // One instruction at a time, so each can be shown before it runs.
        for (uint64_t done = 0; done < options->count; ++done) {
            const uint32_t at = core.state().pc;
            // Each step runs with no stop address, so the until check is made here; it is skipped
            // for the first step, so when start equals until the first instruction still runs and
            // the trace stops only when pc comes back.
            if (done > 0 && at == until) {
                reason = StopReason::kAddress;
                break;
            }
            const uint32_t word = dsp->read32(at);
            std::printf("%06X  %08X  %s\n", at, word, talvor::decoder::Decode(word).c_str());
            request.max_instructions = 1;
            request.stop_address = kNoStopAddress;
            reason = core.Run(request);
            // kLimit means just the one instruction ran; any other reason ends the trace.
            if (reason != StopReason::kLimit) break;
        }
    } else {
        // Without tracing, one Run covers the whole count and keeps the until address in the
        // request.
        request.max_instructions = options->count;
        reason = core.Run(request);
    }

    std::printf("%s loaded from %s\n", kind.c_str(), options->file.c_str());
    std::printf("stopped: %s", Describe(reason));
    // Idle and illegal stops add where they happened.
    if (reason == StopReason::kIdle) std::printf(" (loop at 0x%06X)", core.spin_address());
    if (reason == StopReason::kIllegal) {
        std::printf(" 0x%08X at 0x%06X", core.last_illegal_word(), core.last_illegal_address());
    }
    std::printf("\n");
    sim::PrintRegisters(stdout, *dsp);
    for (size_t i = 0; i < options->dumps.size(); ++i) {
        const sim::MemoryRange& range = options->dumps[i];
        std::printf("memory 0x%06X, %u bytes:\n", dump_addresses[i], range.length);
        sim::PrintMemory(stdout, *dsp, dump_addresses[i], range);
    }
    // Exit status 2 marks an undecodable instruction; every other stop gives 0, and option or load
    // errors returned 1 earlier.
    return reason == StopReason::kIllegal ? 2 : 0;
}
