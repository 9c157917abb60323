// quillon in process, and program files read into memory.
#include <pybind11/stl.h>

#include <sstream>
#include <string>
#include <vector>

#include "assembler/assembler.h"
#include "assembler/listing.h"
#include "bindings.h"
#include "boardlib/formats/kv_formats.h"

namespace py = pybind11;

namespace talvor::python {
namespace {

py::dict SymbolDict(const std::vector<formats::Symbol>& symbols) {
    py::dict out;
    for (const formats::Symbol& symbol : symbols) out[py::str(symbol.name)] = symbol.value;
    return out;
}

py::bytes Bytes(const std::vector<uint8_t>& bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One assembly of `source` named `name`. The result says ok or not; the
// diagnostics come in the editor style ("name:line: error: text") for the
// package to take apart.
py::dict Assemble(const std::string& source, const std::string& name, int passes) {
    assembler::Options options;
    options.input = name;
    options.passes = passes;
    options.style = assembler::DiagnosticStyle::kEditor;
    std::istringstream in(source);
    std::ostringstream console;
    std::ostringstream errors;
    assembler::Assembly assembly;
    {
        py::gil_scoped_release unlocked;
        assembly = assembler::Assemble(options, in, console, &errors);
    }
    py::dict out;
    out["ok"] = assembly.ok;
    out["console"] = console.str();
    out["diagnostics"] = errors.str();
    if (!assembly.ok) return out;
    out["image"] = Bytes(formats::dso_bytes(assembly.image_words, assembly.symbols));
    out["symbols"] = SymbolDict(assembly.symbols);
    out["listing"] = assembler::ListingText(assembly.image_words, name);
    return out;
}

// A ".dso" held in memory: its image words (as KV bytes) and symbols.
py::dict ReadDso(const py::bytes& data) {
    const std::string bytes = data;
    std::string error;
    const auto contents = formats::read_dso(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &error);
    if (!contents) throw Error(error);
    py::dict out;
    std::vector<uint8_t> image(contents->image_words.size() * 4);
    std::memcpy(image.data(), contents->image_words.data(), image.size());
    out["image_words"] = Bytes(image);
    out["symbols"] = SymbolDict(contents->symbols);
    out["listing"] = assembler::ListingText(contents->image_words, "");
    return out;
}

}  // namespace

void BindAssembler(py::module_& m) {
    m.def("assemble", &Assemble, py::arg("source"), py::arg("name"), py::arg("passes") = 1);
    m.def("read_dso", &ReadDso, py::arg("data"));
    m.def("is_kv_object", [](const py::bytes& data) {
        const std::string bytes = data;
        uint32_t magic = 0;
        if (bytes.size() >= 4) std::memcpy(&magic, bytes.data(), 4);
        return magic == formats::kKvMagic;
    });
}

}  // namespace talvor::python
