// libcalvix shows the math routines, the board control body of code and the
// memory-image loader, and nothing of its own internals or of the rest of
// the board access library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// RTLD_NOW resolves every undefined symbol during dlopen, so a missing dependency fails here with
// dlerror's text. RTLD_LOCAL keeps the library's symbols out of the global scope, so every lookup
// goes through this handle.
TEST(CalvixSharedLibrary, ExportsTheRoutinesAndTheBoardControl) {
    void* library = dlopen(CALVIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym matches raw symbol names, so these plain names must be C-linkage exports. A C++
    // function would appear only under its mangled name, as in the absent list.
    const char* present[] = {"init_calvix",
                             "calvix_error_text",
                             "add",
                             "sub",
                             "xpcy",
                             "vmult",
                             "scale",
                             "iscale",
                             "inner",
                             "mmult",
                             "AtranA",
                             "gauss",
                             "tridiag",
                             "fourier",
                             "rfourier",
                             "spectrum",
                             "convolve",
                             "fir",
                             "poly_array",
                             "varray",
                             "vfunc",
                             "inv_array",
                             "sqrt_array",
                             "sin_array",
                             "cos_array",
                             "log10_array",
                             "vinv",
                             "vsqrt",
                             "vsin",
                             "vcos",
                             "vlog10",
                             "polar_to_xy",
                             "interpolate",
                             "spline",
                             "set_waits",
                             "TALVOR_Open",
                             "TALVOR_Close",
                             "DevIoReadWrite",
                             "TALVOR_Init",
                             "TALVOR_Go",
                             "TALVOR_Halt",
                             "TALVOR_Pir",
                             "TALVOR_SetPir",
                             "TALVOR_Get",
                             "TALVOR_Put",
                             "TALVOR_BaseIo",
                             "TALVOR_Rev",
                             "TALVOR_OpenFailureText",
                             "TALVOR_KvHexLoad"};
    // This uses EXPECT rather than ASSERT, so every missing name is reported in one run, each
    // labeled with its name.
    for (const char* name : present) EXPECT_NE(dlsym(library, name), nullptr) << name;
    const char* absent[] = {
        "TALVOR_KvLoad", "TALVOR_CoffLoad",          "TALVOR_IeeeToDspf",
        "TALVOR_Decode", "_ZN6talvor6calvix4InitEv", "_ZN6talvor6calvix9MathImageEv"};
    // A null from dlsym means the name is not reachable through this handle.
    for (const char* name : absent) EXPECT_EQ(dlsym(library, name), nullptr) << name;
    // Closing drops this handle's reference to the library.
    dlclose(library);
}

}  // namespace
