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
};

// The blocks engine: it wins on do-loop bodies of plain words and, running
// code where blocks do not pay through the fast engine's loop, is as fast as
// the fast engine elsewhere (the acquisition program), see docs/dsp-model.md.
inline constexpr DspEngine kDefaultEngine = DspEngine::kBlocks;

const char* EngineName(DspEngine engine);
// "general", "fast" or "blocks"; nothing, with the reason in error, for
// anything else (the reason names the choices).
std::optional<DspEngine> ParseEngine(std::string_view name, std::string* error);
// The engine named by $TALVOR_ENGINE, or kDefaultEngine when it is unset or
// empty; nothing, with the reason in error, when it names no engine.
std::optional<DspEngine> EngineFromEnvironment(std::string* error);
// The choices, for help texts.
const char* EngineChoices();

// The engine cores start with (a process-wide setting, read when a core is
// made): what a program's command line chose.
DspEngine StartingEngine();
void SetStartingEngine(DspEngine engine);

}  // namespace talvor::board
