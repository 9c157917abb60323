"""Recordings that rondel made on a real talvord, read back and compared with
what rondel-export gives for each data file."""

import csv
import os
import subprocess
import time

import numpy as np
import pytest

import talvor
from conftest import program_path

SETTINGS = """Channel 0 = "SINE"
Channel 9 = "SQUARE"
Channel 3 = ""
SamplingRate = 1000
ChBufPts = 100
OutputBlocks = 2
OutputFileMode = SEQUENTIAL
DisplayData = OFF
KeypressToRun = ON
"""


@pytest.fixture
def recorded(paced_service, tmp_path):
    (tmp_path / "run.ini").write_text(SETTINGS)
    rondel = subprocess.Popen([program_path("rondel"), "run.ini"], cwd=tmp_path,
                              stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    rondel.stdin.write(b"\r")
    rondel.stdin.flush()
    deadline = time.monotonic() + 30
    while not (tmp_path / "00000001.OUT").exists() and time.monotonic() < deadline:
        time.sleep(0.05)
    try:
        rondel.stdin.write(b"q")
        rondel.stdin.close()
    except BrokenPipeError:
        pass  # it ended by itself; the files say what it did
    rondel.wait(30)
    return tmp_path


def exported(folder, data_file):
    out = folder / (data_file + ".csv")
    subprocess.run([program_path("rondel-export"), "RONDEL.HDR", data_file, out.name], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL)
    with open(out) as f:
        rows = list(csv.reader(f))
    return rows[0], np.array([[float(v) for v in row] for row in rows[1:]])


def test_recording_holds_every_data_file_in_order(recorded):
    files = sorted(n for n in os.listdir(recorded) if n.endswith(".OUT"))
    assert len(files) >= 2
    rec = talvor.Recording(recorded / "RONDEL.HDR")
    assert rec.numbers == [0, 9, 3]
    assert rec.channels[:2] == ["SINE", "SQUARE"]
    assert [os.path.basename(f) for f in rec.files] == files
    parts = [exported(recorded, name) for name in files]
    header = parts[0][0]
    assert header[1:3] == ["00 SINE", "09 SQUARE"]
    expected = np.concatenate([table[:, 1:] for _, table in parts])
    np.testing.assert_array_equal(rec.data, expected)
    assert rec.data.dtype == np.int16 and rec.data.shape == (200 * len(files), 3)
    # The first file's times as rondel-export gives them (the true rate).
    np.testing.assert_allclose(rec.time[:200], parts[0][1][:, 0], atol=2e-6)


def test_files_of_another_size_are_left_out_with_a_warning(recorded):
    (recorded / "0000FFFF.OUT").write_bytes(b"\0" * 6)
    rec = talvor.Recording(recorded / "RONDEL.HDR")
    with pytest.warns(UserWarning, match="0000FFFF.OUT"):
        data = rec.data
    assert data.shape[0] % 200 == 0


@pytest.mark.parametrize("content, reason", [
    (b"short", "1104 bytes"),
    (b"XX" + b"\0" * 1102, "not an acquisition header"),
])
def test_what_is_no_header_is_refused(tmp_path, content, reason):
    (tmp_path / "RONDEL.HDR").write_bytes(content)
    with pytest.raises(talvor.Error, match=reason):
        talvor.Recording(tmp_path / "RONDEL.HDR")
