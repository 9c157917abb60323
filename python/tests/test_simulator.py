"""The DSP model in the process: runs to labels, breakpoints, watched words,
steps, registers and memory in every dtype."""

import os
import signal
import threading

import numpy as np
import pytest

import talvor

COUNTER = """long counter = 0;
<100>
main
{
    r1 = 0;
    r2 = counter;
loop_top:
    r1++;
    *r2 = r1;
    goto loop_top;
}
"""

# The assembly guide's 4-tap FIR: y = 1.625 and the delay line moved on.
FIR = """constant taps = 4;
<0>
dspf c[taps] = { 0.5, 0.25, 0.125, 0.0625 };
dspf x[taps + 1] = { 1.0, 2.0, 3.0, 4.0 };
dspf y;

fir {
    register cp = r1, xp = r2, moved = r3;
    cp = (c + (taps - 1) * 4);
    xp = (x + (taps - 1) * 4);
    moved = (x + taps * 4);
    a0 = (*moved-- = *xp--) * *cp--;
    do (taps - 1)
        a0 = a0 + (*moved-- = *xp--) * *cp--;
    cp = y;
    *cp = a0 = a0;
stop:
    goto stop;
}
"""


@pytest.fixture
def counter():
    return talvor.Simulator(talvor.assemble(COUNTER))


def test_runs_to_a_label_and_shows_the_result():
    sim = talvor.Simulator(talvor.assemble(FIR), start="fir")
    assert sim.run(until="stop") == "until"
    assert sim.pc == sim.program.symbols["stop"]
    np.testing.assert_array_equal(sim.read("y", 1, "dspf"), [1.625])
    np.testing.assert_array_equal(sim.read("x", 5, "dspf"), [1, 1, 2, 3, 4])
    assert sim.registers["a0"] == 1.625
    # Left alone, it spins at stop: nothing inside the DSP can end that.
    assert sim.run() == "idle"


def test_breakpoints_all_stop_a_run_and_a_run_leaves_the_one_it_is_on(counter):
    symbols = counter.program.symbols
    counter.breakpoints = {"loop_top", symbols["loop_top"] + 4}
    stops = [(counter.run(), counter.pc, counter.registers["r1"]) for _ in range(4)]
    top, store = symbols["loop_top"], symbols["loop_top"] + 4
    assert stops == [("breakpoint", top, 0), ("breakpoint", store, 1),
                     ("breakpoint", top, 1), ("breakpoint", store, 2)]


def test_watch_stops_after_the_word_is_written(counter):
    counter.watch("counter")
    for expected in (1, 2, 3):
        assert counter.run() == "watch"
        assert counter.last_watch == 0
        assert counter.read("counter", 1, "u4")[0] == expected
        assert counter.registers["r1"] == expected
    counter.unwatch("counter")
    assert counter.run(max_instructions=1000) == "limit"


def test_step_and_instruction_count(counter):
    assert counter.instructions == 0
    assert counter.run(until="main") == "until"
    before = counter.instructions
    assert counter.step() == "limit"
    assert counter.step(3) == "limit"
    assert counter.instructions == before + 4
    assert counter.pc == counter.program.symbols["main"] + 16
    assert counter.run(max_instructions=500) == "limit"
    assert counter.instructions == before + 504


def test_registers_hold_cau_registers_accumulators_and_flags(counter):
    regs = counter.registers
    assert {f"r{n}" for n in range(1, 23)} <= regs.keys()
    assert {"a0", "a1", "a2", "a3", "n", "z", "v", "c", "pc"} <= regs.keys()
    assert all(isinstance(regs[f"a{k}"], float) for k in range(4))
    counter.set_register("r5", -1)
    counter.set_register("a2", 0.5)
    assert counter.registers["r5"] == 0xFFFFFF and counter.registers["a2"] == 0.5
    with pytest.raises(KeyError):
        counter.set_register("r99", 1)


@pytest.mark.parametrize("dtype, values", [
    ("u1", [0, 1, 255, 128]),
    ("i2", [-32768, -1, 0, 32767]),
    ("u2", [0, 65535, 4660]),
    ("i4", [-2**31, -1, 2**31 - 1]),
    ("u4", [0, 2**32 - 1, 0x12345678]),
    ("dspf", [0.0, 1.0, -2.5, 0.1, 1e-30, -3.0e38]),
])
def test_write_then_read_every_dtype(counter, dtype, values):
    counter.write(0x4001, values, dtype)
    got = counter.read(0x4001, len(values), dtype)
    expected = np.asarray(values, dtype=np.float32 if dtype == "dspf" else got.dtype)
    if dtype == "dspf":
        # The DSP format holds these to the IEEE value's 24 bits.
        np.testing.assert_allclose(got, expected, rtol=1e-7)
        assert got.dtype == np.float32
    else:
        np.testing.assert_array_equal(got, expected)


def test_little_endian_layout_as_the_dsp_sees_it(counter):
    counter.write(0x5000, [0x11223344], "u4")
    np.testing.assert_array_equal(counter.read(0x5000, 4, "u1"), [0x44, 0x33, 0x22, 0x11])
    np.testing.assert_array_equal(counter.read(0x5000, 2, "u2"), [0x3344, 0x1122])


@pytest.mark.parametrize("call", [
    lambda s: s.read(0, 1, "f8"),
    lambda s: s.write(0, [256], "u1"),
    lambda s: s.write(0, [-1], "u4"),
    lambda s: s.read(0x1000000, 1, "u4"),
    lambda s: s.read(0, -1, "u4"),
])
def test_bad_dtypes_values_and_addresses_are_refused(counter, call):
    with pytest.raises(ValueError):
        call(counter)


def test_unknown_label_is_named(counter):
    with pytest.raises(KeyError, match="nowhere"):
        counter.run(until="nowhere")


def test_ctrl_c_stops_a_long_run_and_leaves_the_model_usable(counter):
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            counter.run(max_instructions=10**12)
    finally:
        timer.cancel()
    assert 0 < counter.instructions < 10**12
    assert counter.run(max_instructions=10) == "limit"


def test_runs_leave_other_threads_running(counter):
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(1)
            stop.wait(0.001)

    thread = threading.Thread(target=tick)
    thread.start()
    counter.run(max_instructions=5_000_000)
    stop.set()
    thread.join()
    assert len(ticks) > 5


def test_program_from_a_file(tmp_path):
    talvor.assemble(FIR).save(tmp_path / "fir.dso")
    sim = talvor.Simulator(tmp_path / "fir.dso", start="fir")
    assert sim.run(until="stop") == "until"
    np.testing.assert_array_equal(sim.read("y", 1, "dspf"), [1.625])


def test_coff_executable_loads_its_sections(tmp_path):
    from conftest import write_coff

    words = np.array([0x11111111, 0x22222222, 0x33333333], dtype="<u4")
    write_coff(tmp_path / "p.out", [(0x300, words.tobytes()), (0x2000, b"\x05\x06")])
    program = talvor.Program.load(tmp_path / "p.out")
    assert program.kind == "coff" and program.symbols == {}
    sim = talvor.Simulator(program)
    np.testing.assert_array_equal(sim.read(0x300, 3, "u4"), words)
    np.testing.assert_array_equal(sim.read(0x2000, 2, "u1"), [5, 6])
