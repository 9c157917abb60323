#pragma once
// Reading a DSP program file into a modelled processor's memory: a KV
// object (".dso") or a fully located COFF executable.
#include <cstdint>
#include <map>
#include <string>

#include "board/dsp_processor.h"

namespace talvor::board::sim {

// Loads `path` into `dsp`. On failure returns false with a message in
// *error and leaves memory as it was. *kind names the format loaded;
// *symbols receives a KV object's symbols (a COFF file gives none).
bool LoadProgramFile(const std::string& path, DspProcessor& dsp, std::string* kind,
                     std::map<std::string, uint32_t>* symbols, std::string* error);

}  // namespace talvor::board::sim
