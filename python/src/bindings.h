// The pieces of the extension module, one function per area, and the two
// exceptions every area raises.
#pragma once

#include <pybind11/pybind11.h>

#include <mutex>
#include <stdexcept>
#include <string>

namespace talvor::python {

// talvor.Error: a kit routine failed; the text says why.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// talvor.DeviceError: the board device did not open or broke mid-request.
struct DeviceError : Error {
    using Error::Error;
};

void BindAssembler(pybind11::module_& m);
void BindBoard(pybind11::module_& m);
void BindCalvix(pybind11::module_& m);
void BindDspFloat(pybind11::module_& m);
void BindSimulator(pybind11::module_& m);
void BindZelkan(pybind11::module_& m);

// The device channel the whole process shares (the board control code keeps
// one). Opens it when closed; DeviceError with the reason when it does not.
void EnsureDeviceOpen();
// Held around every use of the channel: the board control code and the
// libraries over it are not made for two threads at once, and the GIL is
// let go while they wait on the board.
std::mutex& DeviceMutex();
// Closes it; calvix forgets its image then, since the next open may reach
// another service.
void CloseDevice();
// Something other than calvix wrote to the board: calvix loads its image
// again before its next routine.
void BoardChangedBehindCalvix();
// Before a calvix routine: makes calvix load its image again when something
// else wrote to the board since.
void RefreshCalvixImage();

}  // namespace talvor::python
