"""Acquisition through the modelled ZELKAN board on a real talvord. The
model's default signals: channel c is waveform c mod 4 (sine, square,
triangle, DC) of amplitude 200 around c x 512 - 16384."""

import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import talvor
from talvor import _talvor
from talvor import zelkan


def level(channel):
    return channel * 512 - 16384


def test_acquire_gives_buffers_times_points_by_channels(paced_service):
    data = zelkan.acquire([0, 9], rate=2000, points=100, buffers=3)
    assert data.shape == (300, 2) and data.dtype == np.int16
    for column, channel in enumerate((0, 9)):
        samples = data[:, column].astype(int)
        assert abs(samples.mean() - level(channel)) < 120
        assert np.abs(samples - level(channel)).max() <= 260
        # A sine and a square, not a constant.
        assert samples.std() > 50


def test_stream_yields_each_buffer_and_stops_the_board_when_closed(paced_service):
    with zelkan.stream([3], rate=2000, points=50) as s:
        buffers = [next(s) for _ in range(3)]
    assert [b.shape for b in buffers] == [(50, 1)] * 3
    # DC channel: its level in every buffer.
    assert all(abs(b.mean() - level(3)) < 20 for b in buffers)
    assert s.buffers == 3 and s.lost == 0
    with pytest.raises(StopIteration):
        next(s)
    # The device was let go: the board opens again, and the DSP is halted.
    with talvor.Board() as board:
        assert not board.running


def wait_until_buffer_filled_again(s):
    """Until the board shows again the buffer just taken: the other one was
    filled and written over meanwhile."""
    deadline = time.monotonic() + 20
    while _talvor.zelkan.ready() != s.last_buffer:
        assert time.monotonic() < deadline
        time.sleep(0.002)


def test_lost_buffers_are_reported_not_hidden(paced_service):
    with zelkan.stream([0, 1], rate=2000, points=50, on_overflow="count") as s:
        next(s)
        wait_until_buffer_filled_again(s)
        next(s)
        assert s.lost == 1
    with zelkan.stream([0, 1], rate=2000, points=50) as s:
        s.on_overflow = "raise"
        next(s)
        wait_until_buffer_filled_again(s)
        with pytest.raises(zelkan.Overflow, match="lost before it was taken"):
            next(s)
    # acquire raises by default rather than give data with a hole in it.
    assert zelkan.acquire.__defaults__[-1] == "raise"


@pytest.mark.parametrize("args, reason", [
    (([], 1000, 10, 1), "0 channels"),
    (([64], 1000, 10, 1), "channel 64"),
    (([0], 1000, 0, 1), "points 0"),
    (([0], 1000, 10, 0), "buffers 0"),
    (([0], -5, 10, 1), "rate -5"),
    (([0] * 2, 1000, 5_000_000, 1), "two buffers must fit"),
])
def test_bad_settings_are_refused_before_the_board(args, reason):
    with pytest.raises(ValueError, match=reason):
        zelkan.acquire(*args)


def test_settings_report_the_true_rate():
    s = zelkan.settings([0, 1, 2, 3], 1000)
    assert 900 < s.rate < 1100 and s.highest_rate > s.rate


def test_ctrl_c_while_waiting_stops_halts_and_closes(paced_service):
    # A 10 s buffer: the interrupt comes while the stream waits for it.
    s = zelkan.stream([0], rate=10, points=100)
    timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            next(s)
    finally:
        timer.cancel()
    # Another process can open the device: this one let it go.
    other = subprocess.run([sys.executable, "-c", "import talvor; talvor.Board()"],
                           capture_output=True, text=True, timeout=60)
    assert other.returncode == 0, other.stderr
    with talvor.Board() as board:
        assert not board.running
