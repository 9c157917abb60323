#pragma once
// Which of the core's engines runs a program. All of them give the same
// results to the bit (registers, flags, accumulators, memory, instruction
// counts and stops); they differ only in speed.
#include <optional>
#include <string>
#include <string_view>

namespace talvor::board {

enum class DspEngine {
    kGeneral,  // decodes every word in full at every execution: the reference
    kFast,     // words decoded once into a table by address, checked at every fetch
    kBlocks,   // straight-line blocks and do-loop bodies decoded once into arrays
    kJit,      // the blocks engine with hot blocks and do-loop bodies compiled to host code
};

// The JIT engine: the blocks engine where the machine cannot run generated
// code (not x86-64, or no executable memory to be had), faster on hot code
// where it can, see docs/dsp-model.md.
inline constexpr DspEngine kDefaultEngine = DspEngine::kJit;

const char* EngineName(DspEngine engine);
// "general", "fast", "blocks" or "jit"; nothing, with the reason in error, for
// anything else (the reason names the choices).
std::optional<DspEngine> ParseEngine(std::string_view name, std::string* error);
// The engine named by $TALVOR_ENGINE, or kDefaultEngine when it is unset or
// empty; nothing, with the reason in error, when it names no engine.
std::optional<DspEngine> EngineFromEnvironment(std::string* error);
// The choices, for help texts.
const char* EngineChoices();

// True when this process can run generated code (x86-64, and executable
// memory mapped apart from its writable view); otherwise the jit engine runs
// as the blocks engine. Probed once; reason says why not.
bool JitAvailable(std::string* reason = nullptr);

// The engine cores start with (a process-wide setting, read when a core is
// made): what a program's command line chose.
DspEngine StartingEngine();
void SetStartingEngine(DspEngine engine);

}  // namespace talvor::board
