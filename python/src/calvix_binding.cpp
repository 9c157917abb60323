// The calvix routines over numpy float32 arrays. The package's calvix.py
// gives them numpy's names and shapes; here each checks the sizes it will
// hand to the C routine (a short array would be overrun), runs it without
// the GIL and turns a failure into talvor.Error with the reason.
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "calvix.h"
#include "platform/device_diagnosis.h"
#include "platform/win32_device.h"
#include "talvor.h"

namespace py = pybind11;

namespace talvor::python {
namespace {

using Floats = py::array_t<float, py::array::c_style | py::array::forcecast>;

// Why the last routine failed: the library's own reason, else what the
// channel shows (a broken channel, a bus with no board behind it).
std::string calvix_reason() {
    // The checks go from most to least specific, and the first one that explains the failure wins.
    // The library's own text comes first, then a failed channel request, then a board that does
    // not answer. A time-out is assumed only when none of these apply.
    const char* text = calvix_error_text();
    if (text != nullptr && text[0] != '\0') return text;
    // Run sets the last error to 0 just before the routine, so a nonzero value here comes from a
    // request made while that routine ran.
    const uint32_t error = win32::GetLastError();
    if (error != 0) return platform::describe_request_error(error);
    // A reading of -1 from TALVOR_Pcr is taken to mean that no board answers at the configured
    // ports.
    if (TALVOR_Pcr() == -1) {
        char board[160];
        // snprintf cuts the text to fit the 160-byte buffer, so an overlong message is truncated
        // rather than overrun.
        std::snprintf(board, sizeof board,
                      "no TALVOR board answers at BaseIo 0x%X, BaseSel 0x%X (check the service's "
                      "board ports)",
                      TALVOR_BaseIo, TALVOR_BaseSel);
        return board;
    }
    // The limit is shown in whole seconds, so integer division drops any remainder. For example, a
    // limit of 2500 ms reads as 2 s.
    return "the DSP did not finish the routine within " +
           std::to_string(CALVIX_TIME_LIMIT_MS / 1000) + " s (it was halted)";
}

// Makes a fresh one-dimensional float32 array of n elements for a routine to write its results
// into.
Floats NewFloats(py::ssize_t n) {
    return Floats(std::vector<py::ssize_t>{n});
}

// Checks only a lower bound. For n = 3, a y of 5 elements passes and its last two are never read,
// while a y of 2 raises "y has 2 elements, 3 are needed".
void NeedSize(const Floats& a, py::ssize_t n, const char* name) {
    if (a.size() < n) {
        throw py::value_error(std::string(name) + " has " + std::to_string(a.size()) +
                              " elements, " + std::to_string(n) + " are needed");
    }
}

// Floats uses forcecast and c_style, so this pointer reaches contiguous float32 data even when the
// caller passed another dtype or a strided view; pybind11 converts such an argument into a new
// array.
const float* In(const Floats& a) {
    return a.data();
}
// Each caller takes these pointers while it still holds the GIL, before Run releases it.
float* Out(Floats& a) {
    return a.mutable_data();
}

// Opens the device (DeviceError with the reason when it does not), runs the
// routine with the GIL released and raises talvor.Error when it failed.
template <typename Routine>
void Run(const char* name, Routine routine) {
    // These run on every routine, while the GIL is held and before the device lock is taken.
    EnsureDeviceOpen();
    RefreshCalvixImage();
    int ok = 0;
    {
        // The GIL is dropped before waiting on the device mutex, so a thread blocked on the mutex
        // does not also hold the GIL. The lock is declared second, so it is released first, before
        // the GIL is taken back.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        // Clears the last error, so calvix_reason only sees errors raised during this routine.
        win32::SetLastError(0);
        // The routine returns 0 on failure. Its lambda captures the caller's sizes and pointers by
        // reference; these stay alive because the caller's locals outlive Run.
        ok = routine();
    }
    if (ok == 0) {
        // The library's text already starts with the routine's name.
        std::string reason = calvix_reason();
        const std::string prefix = std::string(name) + ": ";
        // A prefix test: a reason starting with "gauss: " loses those seven characters, so the
        // message reads "gauss failed: ..." with the name only once.
        if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
        throw Error(std::string(name) + " failed: " + reason);
    }
}

int Count(py::ssize_t n) {
    // Accepts at most 134217727 elements. That fits an int for the C routines, and even 16 times
    // that count stays within 32 bits.
    if (n > 0x7FFFFFFF / 16) throw py::value_error("array too large for the DSP");
    return static_cast<int>(n);
}

}  // namespace

void BindCalvix(py::module_& m) {
    py::module_ c = m.def_submodule("calvix", "raw calvix routines");
    // init takes no arrays, but it still goes through Run, which opens the device and refreshes
    // the image.
    c.def("init", [] { Run("init_calvix", [] { return init_calvix(); }); });

    // Element-wise pairs: z = f(x, y).
    auto pair = [&c](const char* name, int (*fn)(const float*, const float*, int, float*)) {
        // name and fn are captured by value because this registration outlives the call to pair.
        // name is a string literal, so the pointer stays valid.
        c.def(name, [name, fn](const Floats& x, const Floats& y) {
            // The length comes from x. y must have at least as many elements, and z gets exactly
            // n.
            const int n = Count(x.size());
            NeedSize(y, n, "y");
            Floats z = NewFloats(n);
            float* out = Out(z);
            Run(name, [&] { return fn(In(x), In(y), n, out); });
            return z;
        });
    };
    pair("add", add);
    pair("sub", sub);
    pair("vmult", vmult);
    c.def("xpcy", [](const Floats& x, float k, const Floats& y) {
        const int n = Count(x.size());
        NeedSize(y, n, "y");
        Floats z = NewFloats(n);
        float* out = Out(z);
        Run("xpcy", [&] { return xpcy(In(x), k, In(y), n, out); });
        return z;
    });
    c.def("scale", [](const Floats& x, float k) {
        const int n = Count(x.size());
        Floats z = NewFloats(n);
        float* out = Out(z);
        Run("scale", [&] { return scale(In(x), n, k, out); });
        return z;
    });
    // Unlike the float routines, this one fills an int16 array of n elements. flag is passed to
    // the routine unchanged.
    c.def("iscale", [](const Floats& x, float k, int flag) {
        const int n = Count(x.size());
        py::array_t<int16_t> z(n);
        int16_t* out = z.mutable_data();
        Run("iscale", [&] { return iscale(In(x), n, k, out, flag); });
        return z;
    });
    c.def("inner", [](const Floats& x, const Floats& y) {
        const int n = Count(x.size());
        NeedSize(y, n, "y");
        // The scalar result is written through &r and is returned only when the routine succeeds;
        // on failure Run throws first.
        float r = 0;
        Run("inner", [&] { return inner(In(x), In(y), n, &r); });
        return r;
    });
    // c_j = A b_j for the m vectors b_j (rows of b).
    c.def("mmult", [](const Floats& a, const Floats& b, int n, int count) {
        // n and count come from the caller, not from the array shapes. The products are computed
        // in ssize_t, so n = 50000 gives 2.5e9 needed elements instead of wrapping an int.
        NeedSize(a, static_cast<py::ssize_t>(n) * n, "a");
        NeedSize(b, static_cast<py::ssize_t>(n) * count, "b");
        Floats out = NewFloats(static_cast<py::ssize_t>(n) * count);
        float* o = Out(out);
        Run("mmult", [&] { return mmult(In(a), In(b), n, count, o); });
        return out;
    });
    // a must hold n*count floats and b n floats. The results are a count*count array and a
    // count-element array, returned in that order.
    c.def("AtranA", [](const Floats& a, const Floats& b, int n, int count) {
        NeedSize(a, static_cast<py::ssize_t>(n) * count, "a");
        NeedSize(b, n, "b");
        Floats cc = NewFloats(static_cast<py::ssize_t>(count) * count);
        Floats d = NewFloats(count);
        float *co = Out(cc), *dout = Out(d);
        Run("AtranA", [&] { return AtranA(In(a), In(b), n, count, co, dout); });
        return py::make_tuple(cc, d);
    });
    c.def("gauss", [](const Floats& a, const Floats& b) {
        // The size is taken from b, and a must then hold n*n. The routine writes new arrays a2, b2
        // and f, and the inputs are not passed as outputs.
        const int n = Count(b.size());
        NeedSize(a, static_cast<py::ssize_t>(n) * n, "a");
        Floats a2 = NewFloats(static_cast<py::ssize_t>(n) * n), b2 = NewFloats(n), f = NewFloats(n);
        float *ao = Out(a2), *bo = Out(b2), *fo = Out(f);
        Run("gauss", [&] { return gauss(In(a), In(b), n, ao, bo, fo); });
        return py::make_tuple(a2, b2, f);
    });
    c.def("tridiag", [](const Floats& a, const Floats& b, const Floats& cc, const Floats& d) {
        // b sets the length, and a, c and d need at least that many elements. Four new arrays of n
        // elements are returned.
        const int n = Count(b.size());
        NeedSize(a, n, "a");
        NeedSize(cc, n, "c");
        NeedSize(d, n, "d");
        Floats a2 = NewFloats(n), b2 = NewFloats(n), c2 = NewFloats(n), d2 = NewFloats(n);
        float *ao = Out(a2), *bo = Out(b2), *co = Out(c2), *dout = Out(d2);
        Run("tridiag", [&] { return tridiag(In(a), In(b), In(cc), In(d), n, ao, bo, co, dout); });
        return py::make_tuple(a2, b2, c2, d2);
    });
    // Complex vectors travel as interleaved float pairs.
    c.def("fourier", [](const Floats& x, int option) {
        // n counts complex points, half the floats. An odd trailing float is dropped: 9 floats
        // give n = 4 and an 8-float result.
        const int n = Count(x.size() / 2);
        Floats y = NewFloats(2 * static_cast<py::ssize_t>(n));
        float* o = Out(y);
        Run("fourier", [&] { return fourier(In(x), n, o, option); });
        return y;
    });
    c.def("rfourier", [](const Floats& x, int option) {
        const int n = Count(x.size());
        Floats y = NewFloats(n);
        float* o = Out(y);
        Run("rfourier", [&] { return rfourier(In(x), n, o, option); });
        return y;
    });
    // Passing None as the window sends a null pointer to the routine. A window that is given must
    // be at least as long as x.
    c.def("spectrum", [](const Floats& x, std::optional<Floats> w) {
        const int n = Count(x.size());
        if (w) NeedSize(*w, n, "window");
        Floats y = NewFloats(n);
        float* o = Out(y);
        const float* window = w ? In(*w) : nullptr;
        Run("spectrum", [&] { return spectrum(In(x), window, n, o); });
        return y;
    });
    c.def("convolve", [](const Floats& x, const Floats& h, std::optional<Floats> w) {
        const int n = Count(x.size());
        NeedSize(h, n, "h");
        if (w) NeedSize(*w, n, "window");
        Floats y1 = NewFloats(n), y2 = NewFloats(n);
        float *o1 = Out(y1), *o2 = Out(y2);
        const float* window = w ? In(*w) : nullptr;
        Run("convolve", [&] { return convolve(In(x), In(h), window, n, o1, o2); });
        return py::make_tuple(y1, y2);
    });
    // y[j] = sum d[k] s[n + j - k]: x the n samples before, h the m new ones.
    c.def("fir", [](const Floats& x, const Floats& h, const Floats& d) {
        // n is the number of coefficients in d and count the number of new samples in h. The
        // history x is checked only against n, and the result holds count floats.
        const int n = Count(d.size());
        const int count = Count(h.size());
        NeedSize(x, n, "history");
        Floats y = NewFloats(count);
        float* o = Out(y);
        Run("fir", [&] { return fir(In(x), In(h), count, In(d), n, o); });
        return y;
    });
    // The result length is the caller's count, independent of the n coefficients in a.
    c.def("poly_array", [](const Floats& a, float start, float step, int count) {
        const int n = Count(a.size());
        Floats y = NewFloats(count);
        float* o = Out(y);
        Run("poly_array", [&] { return poly_array(In(a), n, start, step, o, count); });
        return y;
    });
    c.def("varray", [](uint32_t function, float start, float step, int count) {
        Floats y = NewFloats(count);
        float* o = Out(y);
        // start and step are passed by address. They are this lambda's own parameters, so they
        // live until Run returns.
        Run("varray", [&] { return varray(function, &start, &step, o, count); });
        return y;
    });
    c.def("vfunc", [](uint32_t function, const Floats& x) {
        const int n = Count(x.size());
        Floats y = NewFloats(n);
        float* o = Out(y);
        Run("vfunc", [&] { return vfunc(function, In(x), n, o); });
        return y;
    });
    c.def("polar_to_xy", [](const Floats& x) {
        // Points travel as float pairs, as in fourier: n pairs in, n pairs out, and an odd
        // trailing float is ignored.
        const int n = Count(x.size() / 2);
        Floats y = NewFloats(2 * static_cast<py::ssize_t>(n));
        float* o = Out(y);
        Run("polar_to_xy", [&] { return polar_to_xy(In(x), n, o); });
        return y;
    });
    // The input has n samples and the output has count, so the two lengths are set separately.
    c.def("interpolate", [](const Floats& x, int count) {
        const int n = Count(x.size());
        Floats y = NewFloats(count);
        float* o = Out(y);
        Run("interpolate", [&] { return interpolate(In(x), n, o, count); });
        return y;
    });
    c.def("spline", [](const Floats& x, const Floats& y, int count, int p) {
        const int n = Count(x.size());
        NeedSize(y, n, "y");
        // The five coefficient arrays have n elements each; u and v have count. They are returned
        // as ((c1..c5), u, v).
        Floats c1 = NewFloats(n), c2 = NewFloats(n), c3 = NewFloats(n), c4 = NewFloats(n),
               c5 = NewFloats(n), u = NewFloats(count), v = NewFloats(count);
        float *o1 = Out(c1), *o2 = Out(c2), *o3 = Out(c3), *o4 = Out(c4), *o5 = Out(c5),
              *ou = Out(u), *ov = Out(v);
        Run("spline",
            [&] { return spline(In(x), In(y), o1, o2, o3, o4, o5, ou, ov, n, count, p); });
        return py::make_tuple(py::make_tuple(c1, c2, c3, c4, c5), u, v);
    });
    c.def("set_waits", [](int a, int b) { Run("set_waits", [&] { return set_waits(a, b); }); });
    // The library's constants become plain module attributes, set once when the submodule is
    // bound.
    c.attr("RECIPROCAL") = CALVIX_RECIPROCAL;
    c.attr("SQRT") = CALVIX_SQRT;
    c.attr("SINE") = CALVIX_SINE;
    c.attr("COSINE") = CALVIX_COSINE;
    c.attr("LOG10") = CALVIX_LOG10;
    c.attr("LARGEST_TRANSFORM") = CALVIX_LARGEST_TRANSFORM;
    c.attr("TIME_LIMIT_MS") = CALVIX_TIME_LIMIT_MS;
}

}  // namespace talvor::python
