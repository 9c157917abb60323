/*
 * Names, parses and stores the engine choice. ParseEngine matches a name against EngineName's
 * strings. EngineFromEnvironment applies that to TALVOR_ENGINE. A process-wide atomic holds the
 * engine that new cores start with.
 */
#include "board/dsp_engine.h"

#include <atomic>
#include <cstdlib>

namespace talvor::board {
namespace {

// Relaxed loads and stores are enough because only this value is shared; nothing else is published
// through it.
std::atomic<DspEngine> starting_engine{kDefaultEngine};

}  // namespace

const char* EngineName(DspEngine engine) {
    switch (engine) {
        case DspEngine::kGeneral:
            return "general";
        case DspEngine::kFast:
            return "fast";
        case DspEngine::kBlocks:
            return "blocks";
        case DspEngine::kJit:
            return "jit";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

const char* EngineChoices() {
    return "jit, blocks, fast or general";
}

std::optional<DspEngine> ParseEngine(std::string_view name, std::string* error) {
    for (DspEngine engine :
         {DspEngine::kJit, DspEngine::kFast, DspEngine::kBlocks, DspEngine::kGeneral}) {
        if (name == EngineName(engine)) return engine;
    }
    if (error) *error = "no engine \"" + std::string(name) + "\"; choose " + EngineChoices();
    return std::nullopt;
}

std::optional<DspEngine> EngineFromEnvironment(std::string* error) {
    const char* value = std::getenv("TALVOR_ENGINE");
    // An empty value counts as unset, so it gives the default rather than an error.
    if (value == nullptr || *value == '\0') return kDefaultEngine;
    std::string reason;
    auto engine = ParseEngine(value, &reason);
    // On success, error is left untouched.
    if (!engine && error) *error = "TALVOR_ENGINE: " + reason;
    return engine;
}

DspEngine StartingEngine() {
    return starting_engine.load(std::memory_order_relaxed);
}
void SetStartingEngine(DspEngine engine) {
    starting_engine.store(engine, std::memory_order_relaxed);
}

}  // namespace talvor::board
