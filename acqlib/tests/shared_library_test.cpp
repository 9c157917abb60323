// libzelkan shows the acquisition interface and the board control body of
// code, and nothing of the rest of the board access library.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, ExportsExactlyTheAcquisitionAndBoardControlNames) {
    // RTLD_NOW makes dlopen fail here, with dlerror's text, if any symbol the library needs cannot
    // be resolved, rather than at the first call.
    void* library = dlopen(ZELKAN_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // Names that must resolve: the ZELKAN acquisition calls (both the BaseIo and Baseio
    // spellings), the key helpers, and the TALVOR board control calls together with its BaseIo,
    // BaseSel and Rev data symbols.
    const char* present[] = {"ZELKAN_GetRev",
                             "ZELKAN_Open",
                             "ZELKAN_Close",
                             "ZELKAN_SetBaseIo",
                             "ZELKAN_GetBaseIo",
                             "ZELKAN_SetBaseio",
                             "ZELKAN_GetBaseio",
                             "ZELKAN_Init",
                             "ZELKAN_Start",
                             "ZELKAN_Stop",
                             "ZELKAN_ClearReady",
                             "ZELKAN_IsReady",
                             "ZELKAN_GetData",
                             "ZELKAN_NTimingTicks",
                             "ZELKAN_MaximumRate",
                             "ZELKAN_BufferSize",
                             "ZELKAN_SpsToNCount",
                             "ZELKAN_NCountToSps",
                             "ZELKAN_TailToCoeff",
                             "ZELKAN_CoeffToTail",
                             "ZELKAN_NormalizeScale",
                             "ZELKAN_Rev",
                             "GetKey",
                             "GetKeyCheck",
                             "GetKeyWait",
                             "TALVOR_Open",
                             "TALVOR_Close",
                             "DevIoReadWrite",
                             "TALVOR_GetBaseIo",
                             "TALVOR_SetBaseIo",
                             "TALVOR_GetBaseSel",
                             "TALVOR_SetBaseSel",
                             "TALVOR_SelectCpu",
                             "TALVOR_Init",
                             "TALVOR_Go",
                             "TALVOR_Halt",
                             "TALVOR_Pcr",
                             "TALVOR_Pir",
                             "TALVOR_Esr",
                             "TALVOR_Emr",
                             "TALVOR_SetPir",
                             "TALVOR_SetEni",
                             "TALVOR_Get",
                             "TALVOR_Put",
                             "TALVOR_PutLong",
                             "TALVOR_GetRev",
                             "TALVOR_BaseIo",
                             "TALVOR_BaseSel",
                             "TALVOR_Rev",
                             "TALVOR_KvHexLoad"};
    for (const char* name : present) EXPECT_NE(dlsym(library, name), nullptr) << name;
    // Parts of the board access library that must stay out. dlsym on a handle also searches the
    // objects the library depends on, so a dependency exporting one of these names fails the check
    // too.
    const char* absent[] = {"TALVOR_KvLoad", "TALVOR_CoffLoad", "TALVOR_IeeeToDspf",
                            "TALVOR_AToIeee", "TALVOR_Decode"};
    for (const char* name : absent) EXPECT_EQ(dlsym(library, name), nullptr) << name;
    using GetRev = int32_t (*)();
    // dlsym returns a data pointer, so it is cast to the function type to call the exported
    // revision function directly.
    auto get_rev = reinterpret_cast<GetRev>(dlsym(library, "ZELKAN_GetRev"));
    ASSERT_NE(get_rev, nullptr);
    // Checks the value the function returns, not only that the name resolves.
    EXPECT_EQ(get_rev(), 231);
    // Not reached when an ASSERT above fails, because an ASSERT returns from the test at once.
    dlclose(library);
}

}  // namespace
