// The acquisition library's calls; the waiting loop is the package's
// (zelkan.py), so that Ctrl+C lands between two short calls.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <mutex>
#include <string>
#include <vector>

#include "bindings.h"
#include "talvor.h"
#include "zelkan.h"

namespace py = pybind11;

namespace talvor::python {

void BindZelkan(py::module_& m) {
    py::module_ z = m.def_submodule("zelkan", "raw zelkan calls");
    // The count for a rate, the rate it gives, the filter's scale for its
    // coefficient, and the buffer's bytes.
    z.def("plan", [](const std::vector<int32_t>& channels, float rate, int points, float coeff) {
        const int32_t n = static_cast<int32_t>(channels.size());
        int32_t count = 0;
        float true_rate = 0, highest = 0, scale = 0;
        ZELKAN_NCountToSps(n, 0, &highest);
        ZELKAN_SpsToNCount(n, rate, &count);
        ZELKAN_NCountToSps(n, count, &true_rate);
        ZELKAN_NormalizeScale(coeff, &scale);
        const int32_t bytes = ZELKAN_BufferSize(n, points, nullptr);
        py::dict out;
        out["count"] = count;
        out["rate"] = true_rate;
        out["highest"] = highest;
        out["coeff"] = coeff;
        out["scale"] = scale;
        out["bytes"] = bytes;
        return out;
    });
    z.def("init", [](const std::vector<int32_t>& channels, int points, int count, float coeff,
                     float scale) {
        // Opens the device and calls BoardChangedBehindCalvix before initialising, still holding
        // the GIL.
        EnsureDeviceOpen();
        BoardChangedBehindCalvix();
        int ok = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> device(DeviceMutex());
            ok = ZELKAN_Init(static_cast<int32_t>(channels.size()), points, count, coeff, scale,
                             channels.data());
        }
        // Every failure of ZELKAN_Init is reported as a board not answering at the configured
        // ports.
        if (ok == 0) {
            char text[200];
            std::snprintf(text, sizeof text,
                          "ZELKAN_Init failed: no TALVOR board answers at BaseIo 0x%X, BaseSel "
                          "0x%X (check the service's board ports)",
                          TALVOR_BaseIo, TALVOR_BaseSel);
            throw Error(text);
        }
    });
    // start, stop and ready return the library's value unchecked. Each holds the device mutex with
    // the GIL released, like the calvix routines.
    z.def("start", [] {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        return ZELKAN_Start();
    });
    z.def("stop", [] {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        return ZELKAN_Stop();
    });
    // 0 none, 1 or 2 the full buffer, anything else: the channel broke.
    z.def("ready", [] {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        return ZELKAN_IsReady();
    });
    z.def("get", [](int which, int points, int channels) {
        py::array_t<int16_t> out(std::vector<py::ssize_t>{points, channels});
        int16_t* to = out.mutable_data();
        // Two bytes per int16 sample, computed in int: 4096 points across 8 channels ask for 65536
        // bytes, the exact size of the (points, channels) array.
        const int32_t bytes = points * channels * 2;
        int ok = 0;
        {
            py::gil_scoped_release unlocked;
            std::lock_guard<std::mutex> device(DeviceMutex());
            ok = ZELKAN_GetData(which, to, bytes);
        }
        if (ok == 0) throw Error("reading buffer " + std::to_string(which) + " failed");
        return out;
    });
}

}  // namespace talvor::python
