#pragma once
// Reading a DSP program file into a modelled processor's memory: a KV
// object (".dso") or a fully located COFF executable.
#include <string>

#include "board/dsp_processor.h"

namespace talvor::board::sim {

// Loads `path` into `dsp`. On failure returns false with a message in
// *error and leaves memory as it was. *kind names the format loaded.
bool LoadProgramFile(const std::string& path, DspProcessor& dsp, std::string* kind,
                     std::string* error);

}  // namespace talvor::board::sim
