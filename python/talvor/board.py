"""The board through the driver service: a context manager over the device.

The device is found as the C library finds it (``TALVOR_DEVICE_DIR``, else
``$TALVOR_ROOT/run/talvor``, ...). The process has one channel to it, so one
Board is open at a time."""

import os
import time

from . import _device, _talvor
from .errors import DeviceError, Error
from .program import Program


class Board:
    """``with talvor.Board() as board: board.init(); board.load(program); board.go()``

    A device that does not open raises DeviceError with what the C tools
    print: who holds it, which socket is missing, what to start."""

    def __init__(self, open=True):
        self._open = False
        self.program = None
        if open:
            self.open()

    def open(self):
        _talvor.device_open()
        self._open = True
        return self

    def close(self):
        """Closes the device (the DSP keeps running unless halted)."""
        if self._open:
            _talvor.device_close()
            self._open = False

    @property
    def closed(self):
        return not self._open

    def __enter__(self):
        if not self._open:
            self.open()
        return self

    def __exit__(self, kind, value, traceback):
        # Interrupted (Ctrl+C) or failed: the DSP is halted before the
        # device is let go, so nothing runs on unattended.
        if kind is not None and self._open:
            try:
                _talvor.board_halt()
            except Error:
                pass
        self.close()
        return False

    def _check(self):
        if not self._open:
            raise Error("the board is closed")

    def init(self):
        """Resets and initialises the board (the DSP halted)."""
        self._check()
        _talvor.board_init()

    def load(self, program):
        """Loads a Program, or a ``.dso``/COFF file by path; the DSP is halted first."""
        self._check()
        if not isinstance(program, Program):
            path = os.fspath(program)
            program = Program.load(path)
        if program.kind == "kv":
            _talvor.board_load_image(program.image_words())
        else:
            _talvor.board_load_file(program.path, True)
        self.program = program

    def _address(self, where):
        if isinstance(where, str):
            if self.program is None:
                raise KeyError(f"{where!r}: no program with symbols is loaded")
            return _device.check_address(self.program.address(where))
        return _device.check_address(int(where))

    def go(self):
        """Starts the DSP at address 0."""
        self._check()
        _talvor.board_go()

    def halt(self):
        self._check()
        _talvor.board_halt()

    def select(self, cpu):
        """Selects the processor (0 to 3 on PELMOR) that later calls reach."""
        self._check()
        if not 0 <= cpu <= 3:
            raise ValueError(f"cpu {cpu}: 0 to 3")
        _talvor.board_select(cpu)

    @property
    def pcr(self):
        self._check()
        return _talvor.board_pcr()

    @property
    def pir(self):
        self._check()
        return _talvor.board_pir()

    @pir.setter
    def pir(self, value):
        self._check()
        _talvor.board_set_pir(value)

    @property
    def esr(self):
        self._check()
        return _talvor.board_esr()

    @property
    def emr(self):
        self._check()
        return _talvor.board_emr()

    @property
    def running(self):
        return bool(self.pcr & 1)

    def enable_interrupts(self, flag=True):
        self._check()
        _talvor.board_set_eni(flag)

    @property
    def ports(self):
        """(BaseIo, BaseSel) the library uses."""
        return _talvor.board_ports()

    def read(self, address, count, dtype="u4"):
        """``count`` values of ``dtype`` from DSP memory as a numpy array."""
        self._check()
        data = _talvor.board_read(self._address(address), _device.byte_count(count, dtype))
        return _device.from_bytes(data, dtype)

    def write(self, address, array, dtype="u4"):
        self._check()
        _talvor.board_write(self._address(address), _device.to_bytes(array, dtype))

    def wait_pir(self, timeout=None, poll=0.001):
        """Waits until the program writes a nonzero PIR and returns it.

        Raises TimeoutError after ``timeout`` seconds. Ctrl+C halts the DSP
        and closes the device before KeyboardInterrupt goes on."""
        self._check()
        deadline = None if timeout is None else time.monotonic() + timeout
        try:
            while True:
                value = _talvor.board_pir()
                if value != 0:
                    return value
                if deadline is not None and time.monotonic() > deadline:
                    raise TimeoutError(f"PIR stayed 0 for {timeout} s")
                time.sleep(poll)
        except KeyboardInterrupt:
            self._stop_after_interrupt()
            raise

    def _stop_after_interrupt(self):
        try:
            _talvor.board_halt()
        except Error:
            pass
        self.close()


def diagnose():
    """Why the device would not open now, in one line (or that it is free)."""
    return _talvor.device_diagnosis()


__all__ = ["Board", "DeviceError", "diagnose"]
