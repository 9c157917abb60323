/*
 * Provides the Win32 calls the board library uses by mapping device names to socket links. A
 * handle is a pointer to a heap entry owning a DeviceLink, valid only while listed in a
 * mutex-guarded process-wide set. CreateFileA lists it, DeviceIoControl looks it up, and
 * CloseHandle removes and frees it. The last error is kept per thread.
 */
#include "platform/win32_device.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/device_link.h"
#include "platform/device_path.h"
#include "platform/nt_status.h"

namespace talvor::win32 {
namespace {

thread_local DWORD last_error = 0;

struct DeviceHandle {
    std::unique_ptr<platform::DeviceLink> link;
};

// The process's handle table: handles are only valid while listed here.
std::mutex& table_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::unordered_set<DeviceHandle*>& table() {
    static std::unordered_set<DeviceHandle*> handles;
    return handles;
}

DeviceHandle* lookup(HANDLE handle) {
    std::lock_guard lock(table_mutex());
    // Only membership is tested, so a pointer never handed out is refused without being
    // dereferenced.
    auto* entry = static_cast<DeviceHandle*>(handle);
    return table().count(entry) != 0 ? entry : nullptr;
}

}  // namespace

DWORD GetLastError() {
    return last_error;
}
void SetLastError(DWORD error) {
    last_error = error;
}

HANDLE CreateFileA(LPCSTR name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    auto path = name ? platform::device_socket_path(name) : std::nullopt;
    if (!path) {
        last_error = nt::ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    uint32_t error = 0;
    auto link = platform::open_device_link(*path, error);
    if (!link) {
        last_error = error;
        return INVALID_HANDLE_VALUE;
    }
    auto* entry = new DeviceHandle{std::move(link)};
    {
        std::lock_guard lock(table_mutex());
        table().insert(entry);
    }
    last_error = 0;
    return entry;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD input_length, LPVOID output,
                     DWORD output_length, DWORD* returned, void*) {
    DeviceHandle* entry = lookup(device);
    if (entry == nullptr) {
        last_error = nt::ERROR_INVALID_HANDLE;
        return 0;
    }
    // A length without its buffer is passed as zero, so a null pointer with a nonzero length moves
    // no bytes.
    platform::DeviceCall call{code, input, input ? input_length : 0, output,
                              output ? output_length : 0};
    platform::DeviceAnswer answer;
    // A false return means the transport failed. Refusals the device itself reports take the
    // status branch below, which still passes back the reported length.
    if (!entry->link->call(call, answer)) {
        if (returned) *returned = 0;
        last_error = nt::ERROR_GEN_FAILURE;
        return 0;
    }
    if (returned) *returned = answer.reported;
    if (answer.status != nt::STATUS_SUCCESS) {
        last_error = nt::win32_error_from_status(answer.status);
        return 0;
    }
    return 1;
}

BOOL CloseHandle(HANDLE handle) {
    std::unique_ptr<DeviceHandle> entry;
    {
        std::lock_guard lock(table_mutex());
        auto* raw = static_cast<DeviceHandle*>(handle);
        if (table().erase(raw) == 0) {
            last_error = nt::ERROR_INVALID_HANDLE;
            return 0;
        }
        // The entry is freed when this function returns, after the lock is released, so closing
        // the link does not hold the table mutex.
        entry.reset(raw);
    }
    return 1;
}

DWORD GetEnvironmentVariableA(LPCSTR name, char* buffer, DWORD size) {
    const char* value = name ? std::getenv(name) : nullptr;
    if (value == nullptr) {
        last_error = nt::ERROR_ENVVAR_NOT_FOUND;
        return 0;
    }
    size_t length = std::strlen(value);
    // With the value "2C0", a size of 8 copies four bytes and returns 3. A size of 3 copies
    // nothing and returns 4, the size needed including the NUL.
    if (buffer == nullptr || length + 1 > size) return static_cast<DWORD>(length + 1);
    std::memcpy(buffer, value, length + 1);
    return static_cast<DWORD>(length);
}

}  // namespace talvor::win32
