"""The board through a real talvord: program loading and running, memory in
every dtype, and the failures a user meets (no service, a busy device, a
service that goes away), each raised with its reason."""

import os
import signal
import subprocess
import threading

import numpy as np
import pytest

import talvor
from conftest import python_holding_device

# Sums the n longs at data into total, then writes PIR.
SUM = """long n = 0;
long total = 0;
long data[16];
<200>
main
{
    r1 = data;
    r2 = n;
    r3 = *r2;
    r4 = 0;
again:
    r5 = *r1++;
    r4 = r4 + r5;
    r3 = r3 - 1;
    if (ne) goto again;
    r2 = total;
    *r2 = r4;
    r6 = 1;
    pir = r6;
done:
    goto done;
}
"""


def test_load_go_and_read_the_result(unpaced_service):
    program = talvor.assemble(SUM)
    with talvor.Board() as board:
        board.init()
        board.load(program)
        board.write("data", np.arange(1, 11), "i4")
        board.write("n", [10], "i4")
        board.pir = 0
        board.go()
        assert board.wait_pir(timeout=20) == 1
        assert board.read("total", 1, "i4")[0] == 55
        board.halt()
        assert not board.running


@pytest.mark.parametrize("dtype, values", [
    ("u1", [1, 2, 255]),
    ("i2", [-32768, 5, 32767]),
    ("u2", [65535, 0]),
    ("i4", [-7, 2**31 - 1]),
    ("u4", [2**32 - 1, 3]),
    ("dspf", [0.25, -1.5e10]),
])
def test_memory_in_every_dtype(unpaced_service, dtype, values):
    with talvor.Board() as board:
        board.init()
        board.write(0x8003, values, dtype)
        got = board.read(0x8003, len(values), dtype)
        np.testing.assert_allclose(got, np.asarray(values, dtype=got.dtype), rtol=1e-7)
        # An odd byte write keeps the byte after it.
        board.write(0x9000, [0xAA, 0xBB, 0xCC], "u1")
        board.write(0x9000, [1], "u1")
        np.testing.assert_array_equal(board.read(0x9000, 3, "u1"), [1, 0xBB, 0xCC])


def test_program_file_loads_by_path(unpaced_service, tmp_path):
    program = talvor.assemble(SUM)
    program.save(tmp_path / "sum.dso")
    # The same words as the model holds after loading the program.
    expected = talvor.Simulator(program).read("main", 64, "u4")
    with talvor.Board() as board:
        board.init()
        board.write(0x200, np.zeros(64), "u4")
        board.load(tmp_path / "sum.dso")
        assert board.program.symbols["main"] == 0x200
        np.testing.assert_array_equal(board.read("main", 64, "u4"), expected)


def test_no_service_raises_device_error_naming_what_to_start(tmp_path, monkeypatch):
    monkeypatch.setenv("TALVOR_DEVICE_DIR", str(tmp_path))
    with pytest.raises(talvor.DeviceError) as caught:
        talvor.Board()
    text = str(caught.value)
    assert str(tmp_path) in text and "talvord" in text
    # calvix and zelkan say the same instead of returning a bare failure.
    with pytest.raises(talvor.DeviceError, match="talvord"):
        talvor.calvix.sin([1.0])
    with pytest.raises(talvor.DeviceError, match="talvord"):
        talvor.zelkan.acquire([0], 1000, 10, 1)


def test_busy_device_names_the_holder(unpaced_service):
    holder = python_holding_device(unpaced_service.dir)
    try:
        with pytest.raises(talvor.DeviceError) as caught:
            talvor.Board()
        assert str(holder.pid) in str(caught.value)
    finally:
        holder.stdin.close()
        holder.wait(10)
    # Freed once the holder has gone.
    with talvor.Board() as board:
        board.init()


def test_service_gone_mid_use_raises(use_service):
    service = use_service("--unpaced")
    board = talvor.Board()
    board.init()
    service.stop()
    with pytest.raises(talvor.DeviceError, match="service"):
        board.read(0, 4, "u4")
    board.close()


def test_ctrl_c_in_a_wait_halts_the_dsp_and_closes_the_device(use_service):
    use_service("--unpaced")
    # Runs for ever without writing PIR.
    program = talvor.assemble("<0>\nmain\n{\nspin:\n    goto spin;\n}\n")
    board = talvor.Board()
    board.init()
    board.load(program)
    board.pir = 0
    board.go()
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        board.wait_pir()
    timer.cancel()
    assert board.closed
    with talvor.Board() as again:
        assert not again.running


def test_select_reaches_each_pelmor_processor(use_service):
    use_service("--unpaced", "--board", "pelmor")
    with talvor.Board() as board:
        for cpu in range(4):
            board.select(cpu)
            board.init()
            board.write(0x100, [cpu + 10], "u4")
        for cpu in range(4):
            board.select(cpu)
            assert board.read(0x100, 1, "u4")[0] == cpu + 10
        with pytest.raises(ValueError):
            board.select(4)


def test_coff_executable_loads_on_the_board(unpaced_service, tmp_path):
    from conftest import write_coff

    words = np.array([7, 8, 9, 10], dtype="<u4")
    write_coff(tmp_path / "p.out", [(0x4400, words.tobytes())])
    with talvor.Board() as board:
        board.init()
        board.write(0x4400, np.zeros(4), "u4")
        board.load(tmp_path / "p.out")
        np.testing.assert_array_equal(board.read(0x4400, 4, "u4"), words)
