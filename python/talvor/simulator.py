"""A DSP model in the process: run a program to a label, set breakpoints
and watched words, step, and look at registers and memory."""

from . import _device, _talvor
from .program import Program

# Why a run stopped.
STOP_REASONS = ("until", "breakpoint", "watch", "limit", "idle", "pir", "illegal")


class Registers(dict):
    """r1..r22 (ints, 24-bit), a0..a3 (floats), pc, the flags (n z v c dn dz dv du)."""


class Simulator:
    """A modelled DSP running ``program`` (a Program, or a path to a .dso or COFF file).

    ``breakpoints`` is a set of addresses or labels; ``run`` honours all of
    them. ``watch(address)`` makes ``run`` stop after an instruction that
    changes the word at that address.
    """

    def __init__(self, program=None, start=0):
        self._sim = _talvor.Simulator()
        if program is None:
            program = Program(b"", {}, "", "none")
        elif not isinstance(program, Program):
            program = Program.load(program)
        self.program = program
        if program.kind == "kv":
            self._sim.load_image(program.image_words())
        elif program.kind == "coff":
            self._sim.load_file(program.path)
        self.breakpoints = set()
        self._watches = set()
        self.last_watch = None
        self._sim.reset(self._address(start))

    def _address(self, where):
        return _device.check_address(self.program.address(where))

    def reset(self, start=0):
        """Starts over at ``start`` (address or label); memory and registers stay."""
        self._sim.reset(self._address(start))

    def watch(self, address):
        """Stop ``run`` after the word at ``address`` (or label) is changed."""
        self._watches.add(self._address(address))

    def unwatch(self, address=None):
        """Forget one watched word, or all of them."""
        if address is None:
            self._watches.clear()
        else:
            self._watches.discard(self._address(address))

    @property
    def watches(self):
        return frozenset(self._watches)

    def run(self, until=None, max_instructions=10_000_000):
        """Runs until the label or address ``until``, a breakpoint, a watched
        word changing, ``max_instructions``, or the program stopping by
        itself. Returns the reason: "until", "breakpoint", "watch",
        "limit", "idle" (it spins waiting for something outside),
        "pir" (it wrote PIR) or "illegal" (an undecodable word)."""
        if max_instructions < 0:
            raise ValueError("max_instructions is negative")
        stops = {self._address(b) for b in self.breakpoints}
        target = None if until is None else self._address(until)
        if target is not None:
            stops.add(target)
        result = self._sim.run(max_instructions, sorted(stops), sorted(self._watches))
        reason = result["reason"]
        self.last_watch = result["watch"] if reason == "watch" else None
        if reason == "breakpoint" and target is not None and result["pc"] == target:
            reason = "until"
        return reason

    def step(self, n=1):
        """Executes ``n`` instructions (fewer if the program stops); returns the reason."""
        if n < 0:
            raise ValueError("n is negative")
        result = self._sim.run(n, [], [])
        return result["reason"]

    @property
    def pc(self):
        return self._sim.pc

    @property
    def instructions(self):
        """Instructions executed so far."""
        return self._sim.instructions

    @property
    def registers(self):
        return Registers(self._sim.registers())

    def set_register(self, name, value):
        """Sets r1..r22 or a0..a3."""
        self._sim.set_register(name, value)

    def read(self, address, count, dtype="u4"):
        """``count`` values of ``dtype`` ("u1", "i2", "u2", "i4", "u4", "dspf") from
        ``address`` (or label) as a numpy array; "dspf" gives float32."""
        data = self._sim.read(self._address(address), _device.byte_count(count, dtype))
        return _device.from_bytes(data, dtype)

    def write(self, address, array, dtype="u4"):
        """Writes ``array`` as ``dtype`` at ``address`` (or label)."""
        self._sim.write(self._address(address), _device.to_bytes(array, dtype))


__all__ = ["Simulator", "Registers", "STOP_REASONS"]
