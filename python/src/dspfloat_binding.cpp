// The exact conversions between IEEE single floats and DSP float words,
// over whole arrays.
#include <pybind11/numpy.h>

#include <cstring>

#include "bindings.h"
#include "talvor.h"

namespace py = pybind11;

namespace talvor::python {

void BindDspFloat(py::module_& m) {
    m.def("ieee_to_dsp", [](py::array_t<float, py::array::c_style | py::array::forcecast> in) {
        // The output has the input's shape, but the loop treats both arrays as flat, which works
        // because the input is forced C-contiguous. The GIL is released only after the last numpy
        // call, so the loop touches raw pointers alone.
        py::array_t<uint32_t> out(in.request().shape);
        const float* from = in.data();
        uint32_t* to = out.mutable_data();
        const py::ssize_t n = in.size();
        py::gil_scoped_release unlocked;
        for (py::ssize_t i = 0; i < n; ++i) {
            // The IEEE bits are copied into the output word, which is then converted in place.
            std::memcpy(&to[i], &from[i], 4);
            TALVOR_IeeeToDspf(&to[i]);
        }
        return out;
    });
    m.def("dsp_to_ieee", [](py::array_t<uint32_t, py::array::c_style | py::array::forcecast> in) {
        py::array_t<float> out(in.request().shape);
        const uint32_t* from = in.data();
        float* to = out.mutable_data();
        const py::ssize_t n = in.size();
        py::gil_scoped_release unlocked;
        for (py::ssize_t i = 0; i < n; ++i) {
            // The conversion works on a local copy, so the input array is left unchanged.
            uint32_t word = from[i];
            TALVOR_DspfToIeee(&word);
            std::memcpy(&to[i], &word, 4);
        }
        return out;
    });
}

}  // namespace talvor::python
