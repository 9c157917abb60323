/*
 * Tests how device paths map to socket files under the directory named by TALVOR_DEVICE_DIR. It
 * also tests how the Win32 layer behaves with no service listening and with pointers it never
 * handed out. Each test that sets an environment variable unsets it again so it does not leak into
 * later tests.
 */
#include "platform/device_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/win32_device.h"

namespace talvor::platform {
namespace {

TEST(DevicePath, DeviceDirectoryComesFromTheEnvironment) {
    auto dir = std::filesystem::temp_directory_path() / "talvor-path-test";
    std::filesystem::remove_all(dir);
    setenv("TALVOR_DEVICE_DIR", dir.c_str(), 1);
    EXPECT_EQ(device_directory(), dir.string());
    EXPECT_TRUE(std::filesystem::is_directory(dir)) << "created on demand";
    // The C++ literal reads as \\.\Talvor, and only the name after the prefix becomes the file
    // name.
    EXPECT_EQ(device_socket_path("\\\\.\\Talvor"), dir.string() + "/Talvor");
    std::filesystem::remove_all(dir);
    unsetenv("TALVOR_DEVICE_DIR");
}

TEST(DevicePath, OnlyDevicePathsName) {
    // The rejected cases are a bare name, the prefix with no name, a drive path, and names holding
    // either kind of slash.
    for (const char* path : {"Talvor", "\\\\.\\", "C:\\Talvor", "\\\\.\\a/b", "\\\\.\\a\\b"}) {
        EXPECT_FALSE(device_socket_path(path)) << path;
    }
}

TEST(Win32Device, OpenWithoutServiceFailsAndBadHandlesAreRefused) {
    auto dir = std::filesystem::temp_directory_path() / "talvor-no-service";
    setenv("TALVOR_DEVICE_DIR", dir.c_str(), 1);
    using namespace win32;
    HANDLE handle =
        CreateFileA("\\\\.\\Talvor", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), 2u);
    int not_a_handle = 0;
    // The address of a local int was never entered in the handle table, so it is refused without
    // being dereferenced.
    EXPECT_FALSE(CloseHandle(&not_a_handle));
    EXPECT_EQ(GetLastError(), 6u);
    DWORD returned = 99;
    EXPECT_FALSE(DeviceIoControl(&not_a_handle, 0, nullptr, 0, nullptr, 0, &returned, nullptr));
    unsetenv("TALVOR_DEVICE_DIR");
    std::filesystem::remove_all(dir);
}

TEST(Win32Device, EnvironmentVariableLengths) {
    using namespace win32;
    setenv("TALVOR_TEST_VAR", "2C0", 1);
    char buffer[8];
    EXPECT_EQ(GetEnvironmentVariableA("TALVOR_TEST_VAR", buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "2C0");
    EXPECT_EQ(GetEnvironmentVariableA("TALVOR_TEST_VAR", buffer, 3), 4u) << "needed size";
    unsetenv("TALVOR_TEST_VAR");
    EXPECT_EQ(GetEnvironmentVariableA("TALVOR_TEST_VAR", buffer, sizeof buffer), 0u);
}

}  // namespace
}  // namespace talvor::platform
