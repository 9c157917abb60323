#pragma once
// The few Win32 calls the board interface makes, served over the device socket.
#include <cstdint>

namespace talvor::win32 {

using HANDLE = void*;
using DWORD = uint32_t;
using BOOL = int;
using LPVOID = void*;
using LPCSTR = const char*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
inline constexpr DWORD GENERIC_READ = 0x80000000u;
inline constexpr DWORD GENERIC_WRITE = 0x40000000u;
inline constexpr DWORD FILE_SHARE_READ = 1;
inline constexpr DWORD FILE_SHARE_WRITE = 2;
inline constexpr DWORD OPEN_EXISTING = 3;

// Only device paths ("\\.\NAME") are supported; other arguments are accepted as given.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE template_file);
BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID input, DWORD input_length, LPVOID output,
                     DWORD output_length, DWORD* returned, void* overlapped);
BOOL CloseHandle(HANDLE handle);
DWORD GetLastError();
void SetLastError(DWORD error);
// Length copied without the NUL; 0 when unset; the needed size when buffer is too small.
DWORD GetEnvironmentVariableA(LPCSTR name, char* buffer, DWORD size);

}  // namespace talvor::win32
