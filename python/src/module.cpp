// The extension module "talvor._talvor"; the package's Python files build
// the public names on it.
#include <pybind11/pybind11.h>

#include "bindings.h"

namespace py = pybind11;

PYBIND11_MODULE(_talvor, m) {
    m.doc() = "TALVOR kit: assembler, DSP model, board, calvix and zelkan";
    auto& error = py::register_exception<talvor::python::Error>(m, "Error");
    py::register_exception<talvor::python::DeviceError>(m, "DeviceError", error.ptr());
    talvor::python::BindAssembler(m);
    talvor::python::BindBoard(m);
    talvor::python::BindCalvix(m);
    talvor::python::BindDspFloat(m);
    talvor::python::BindSimulator(m);
    talvor::python::BindZelkan(m);
}
