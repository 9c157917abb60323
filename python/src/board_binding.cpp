// The board through the board control code: the one channel of the
// process, registers, memory and program loading. Every call that talks to
// the service lets other Python threads run meanwhile.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "bindings.h"
#include "mathlib/dsp_call.h"
#include "platform/device_diagnosis.h"
#include "platform/win32_device.h"
#include "talvor.h"

namespace py = pybind11;

namespace talvor::python {
namespace {

// Transfers go in pieces of this many bytes, well inside one request.
constexpr size_t kPiece = 65536;

// Reads the last error the Win32 layer recorded on this thread for the failed call, and throws it
// as a DeviceError with the given context.
[[noreturn]] void RequestFailed(const std::string& what) {
    const uint32_t code = win32::GetLastError();
    throw DeviceError(what + ": " + platform::describe_request_error(code));
}

void RequireOpen() {
    // EnsureDeviceOpen starts with a scoped GIL release, which needs the GIL held.
    py::gil_scoped_acquire locked;
    EnsureDeviceOpen();
}

py::bytes ReadBytes(uint32_t address, size_t count) {
    RequireOpen();
    // The transfer moves 16-bit words: an odd count reads one byte more.
    std::vector<uint8_t> buffer(count + (count & 1));
    {
        // The release is declared before the lock, so on exit or a throw the mutex is freed before
        // the GIL is taken back.
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        // Each piece advances the address by the same byte offset as the buffer. For example,
        // 70001 bytes become a 70002-byte buffer read as 65536 then 4466 bytes, and the first
        // 70001 are returned.
        for (size_t done = 0; done < buffer.size(); done += kPiece) {
            const size_t piece = std::min(kPiece, buffer.size() - done);
            if (TALVOR_Get(address + static_cast<uint32_t>(done), buffer.data() + done,
                           static_cast<int>(piece)) == 0) {
                RequestFailed("reading DSP memory");
            }
        }
    }
    return py::bytes(reinterpret_cast<const char*>(buffer.data()), count);
}

void WriteBytes(uint32_t address, const py::bytes& data) {
    RequireOpen();
    std::string bytes = data;
    if (bytes.empty()) return;
    // This is done before the GIL is released; every write to the stale flag shown here happens
    // with the GIL held.
    BoardChangedBehindCalvix();
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> device(DeviceMutex());
    if (bytes.size() & 1) {
        // Whole 16-bit words only: the byte after the last keeps its value.
        uint8_t pair[2] = {0, 0};
        // For 3 bytes at A, this reads the word at A+2 and appends its second byte, so the write
        // covers A to A+3 with A+3 unchanged.
        if (TALVOR_Get(address + static_cast<uint32_t>(bytes.size() - 1), pair, 2) == 0) {
            RequestFailed("reading DSP memory");
        }
        bytes.push_back(static_cast<char>(pair[1]));
    }
    for (size_t done = 0; done < bytes.size(); done += kPiece) {
        const size_t piece = std::min(kPiece, bytes.size() - done);
        if (TALVOR_Put(bytes.data() + done, address + static_cast<uint32_t>(done),
                       static_cast<int>(piece)) == 0) {
            RequestFailed("writing DSP memory");
        }
    }
}

// A register read gives -1 when its request failed (an empty bus reads
// 0xFFFF too, but as a 16-bit value, sign-extended by the library: the two
// cannot be told apart, so the channel's last error decides).
int ReadRegister(int (*read)(void), const char* name) {
    RequireOpen();
    int value = 0;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        // The error is cleared first so that an error left by an earlier call cannot make a
        // genuine 0xFFFF read fail. The last error is per thread, so reading it after the lock is
        // dropped still sees this call's value.
        win32::SetLastError(0);
        value = read();
    }
    if (value == -1 && win32::GetLastError() != 0) RequestFailed(std::string("reading ") + name);
    // A -1 without an error is the empty bus, returned as 0xFFFF.
    return value & 0xFFFF;
}

void Checked(int result, const char* what) {
    if (result == 0) RequestFailed(what);
}

void Init() {
    RequireOpen();
    BoardChangedBehindCalvix();
    int ok = 0;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        win32::SetLastError(0);
        ok = TALVOR_Init();
    }
    // A failure with no recorded error means the requests went through but no board answered. It
    // is reported as Error naming the configured ports, not as DeviceError.
    if (ok == 0) {
        if (win32::GetLastError() != 0) RequestFailed("initialising the board");
        char text[160];
        std::snprintf(text, sizeof text,
                      "the board did not initialise: no TALVOR board answers at BaseIo 0x%X, "
                      "BaseSel 0x%X (check the service's board ports)",
                      TALVOR_BaseIo, TALVOR_BaseSel);
        throw Error(text);
    }
}

void LoadImage(const py::bytes& image) {
    RequireOpen();
    BoardChangedBehindCalvix();
    const std::string bytes = image;
    int ok = 0;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        win32::SetLastError(0);
        ok = TALVOR_KvHexLoad(bytes.data());
    }
    // The parse result is checked first, so a rejected image is reported as such even if a request
    // also failed.
    if (ok == 0) throw Error("not a KV image");
    if (win32::GetLastError() != 0) RequestFailed("loading the program");
}

void LoadFile(const std::string& path, bool coff) {
    RequireOpen();
    BoardChangedBehindCalvix();
    int ok = 0;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        win32::SetLastError(0);
        ok = coff ? TALVOR_CoffLoad(path.c_str(), 0) : TALVOR_KvLoad(path.c_str(), 0);
    }
    // Here the order is reversed: a request error wins over the loader's own failure.
    if (win32::GetLastError() != 0) RequestFailed("loading " + path);
    if (ok == 0)
        throw Error("cannot load " + path + (coff ? " as a COFF executable" : " as a KV object"));
}

// Starts true so that the first RefreshCalvixImage call makes calvix forget any image. It is set
// again by anything that writes the board or closes the channel.
bool calvix_image_stale = true;

}  // namespace

std::mutex& DeviceMutex() {
    static std::mutex device;
    return device;
}

void EnsureDeviceOpen() {
    int opened = 0;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        // Opening an open channel does nothing.
        opened = TALVOR_Open();
    }
    // On failure the diagnosis runs in a second locked section, and the exception is thrown only
    // after the GIL is back.
    if (opened != 0) return;
    std::string text;
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        text = platform::diagnose_device().text;
    }
    throw DeviceError("cannot open the TALVOR device: " + text);
}

void CloseDevice() {
    {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        TALVOR_Close();
    }
    calvix_image_stale = true;
}

void BoardChangedBehindCalvix() {
    calvix_image_stale = true;
}

// calvix loads its image once; the package asks it again after anything
// else touched the board.
void RefreshCalvixImage() {
    // The flag is cleared whether or not it was set, so only a later board change triggers another
    // forget.
    if (calvix_image_stale) talvor::calvix::ForgetImage();
    calvix_image_stale = false;
}

void BindBoard(py::module_& m) {
    m.def("device_open", &EnsureDeviceOpen);
    m.def("device_close", &CloseDevice);
    m.def("device_diagnosis", [] {
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        return platform::diagnose_device().text;
    });
    m.def("board_init", &Init);
    m.def("board_go", [] {
        RequireOpen();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        Checked(TALVOR_Go(), "starting the DSP");
    });
    m.def("board_halt", [] {
        RequireOpen();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        Checked(TALVOR_Halt(), "halting the DSP");
    });
    m.def("board_select", [](int cpu) {
        RequireOpen();
        // Selecting a processor counts as a board change for calvix, as do init, writes and loads;
        // go, halt and register writes do not.
        BoardChangedBehindCalvix();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        Checked(TALVOR_SelectCpu(cpu), "selecting the processor");
    });
    m.def("board_pcr", [] { return ReadRegister(TALVOR_Pcr, "PCR"); });
    m.def("board_pir", [] { return ReadRegister(TALVOR_Pir, "PIR"); });
    m.def("board_esr", [] { return ReadRegister(TALVOR_Esr, "ESR"); });
    m.def("board_emr", [] { return ReadRegister(TALVOR_Emr, "EMR"); });
    m.def("board_set_pir", [](int value) {
        RequireOpen();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        Checked(TALVOR_SetPir(value), "writing PIR");
    });
    m.def("board_set_eni", [](bool flag) {
        RequireOpen();
        py::gil_scoped_release unlocked;
        std::lock_guard<std::mutex> device(DeviceMutex());
        Checked(TALVOR_SetEni(flag ? 1 : 0), "writing the interrupt enable");
    });
    m.def("board_read", &ReadBytes, py::arg("address"), py::arg("count"));
    m.def("board_write", &WriteBytes, py::arg("address"), py::arg("data"));
    m.def("board_load_image", &LoadImage);
    m.def("board_load_file", &LoadFile, py::arg("path"), py::arg("coff"));
    // Returns the library's port values without opening the channel or taking the device mutex.
    m.def("board_ports", [] { return py::make_tuple(TALVOR_BaseIo, TALVOR_BaseSel); });
}

}  // namespace talvor::python
