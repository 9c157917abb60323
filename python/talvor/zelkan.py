"""ZELKAN A/D acquisition through the TALVOR DSP.

``acquire`` returns every buffer at once; ``stream`` yields each buffer as
it fills. Both open the device (DeviceError with the reason when they
cannot), and on any way out (the end, an error, Ctrl+C) stop the
acquisition, halt the DSP and close the device."""

import time

import numpy as np

from . import _talvor
from .errors import DeviceError, Error

_raw = _talvor.zelkan
MAX_BUFFER_BYTES = (0x1000000 - 0x1000) // 2  # two buffers fit in DSP memory above 0x1000


class Overflow(Error):
    """A buffer was lost: the next one was already full when one was taken."""


class Settings:
    """What an acquisition runs with: the rate and filter the board gives."""

    def __init__(self, channels, rate, points, filter):
        channels = [int(c) for c in channels]
        if not 1 <= len(channels) <= 64:
            raise ValueError(f"{len(channels)} channels: 1 to 64")
        for c in channels:
            if not 0 <= c <= 63:
                raise ValueError(f"channel {c}: channels are 0 to 63")
        if points < 1:
            raise ValueError(f"points {points}: at least 1 per channel")
        if points * len(channels) * 2 > MAX_BUFFER_BYTES:
            raise ValueError(
                f"points {points}: with {len(channels)} channels at most "
                f"{MAX_BUFFER_BYTES // (2 * len(channels))} (two buffers must fit in DSP memory)"
            )
        if not rate > 0:
            raise ValueError(f"rate {rate}: must be positive")
        if not 0.0 <= filter < 1.0:
            raise ValueError(f"filter {filter}: the low-pass coefficient is 0 (none) to below 1")
        plan = _raw.plan(channels, float(rate), int(points), float(filter))
        if plan["count"] >= 0x7FFFFFFE or plan["rate"] <= 0:
            raise ValueError(f"rate {rate}: too low for the board's timebase")
        self.channels = channels
        self.points = int(points)
        self.requested_rate = float(rate)
        self.rate = plan["rate"]  # the rate the board really samples at, per channel
        self.highest_rate = plan["highest"]
        self.count = plan["count"]
        self.coeff = float(filter)
        self.scale = plan["scale"]

    def __repr__(self):
        return (f"<zelkan.Settings channels={self.channels} rate={self.rate:.3f} "
                f"points={self.points} coeff={self.coeff:.6f}>")


def _wait_ready(settings, timeout):
    deadline = time.monotonic() + timeout
    poll = min(0.05, max(0.001, settings.points / settings.rate / 20))
    while True:
        ready = _raw.ready()
        if ready in (1, 2):
            return ready
        if ready != 0:
            raise DeviceError("the channel to the board service was lost (talvord stopped or was killed)")
        if time.monotonic() > deadline:
            raise Error(f"no buffer from the DSP within {timeout:.1f} s")
        time.sleep(poll)


class Stream:
    """Yields one int16 array (points x channels) per buffer until closed.

    ``lost`` counts the buffers taken with a loss before or during them (the
    board's buffer taken twice in a row, or the next one already waiting
    when one was read); with ``on_overflow`` "raise" (the default is
    "count") such a buffer raises Overflow."""

    def __init__(self, channels, rate, points, filter=0.0, on_overflow="count", timeout=None):
        if on_overflow not in ("count", "raise"):
            raise ValueError('on_overflow is "count" or "raise"')
        self.settings = Settings(channels, rate, points, filter)
        self.on_overflow = on_overflow
        self.buffers = 0
        self.lost = 0
        self.last_buffer = 0  # the board's number (1 or 2) of the buffer taken last
        buffer_seconds = self.settings.points / self.settings.rate
        self.timeout = timeout if timeout is not None else buffer_seconds * 3 + 5
        self._open = False
        _talvor.device_open()
        self._open = True
        try:
            _raw.init(self.settings.channels, self.settings.points, self.settings.count,
                      self.settings.coeff, self.settings.scale)
            _raw.start()
        except BaseException:
            self.close()
            raise

    def __iter__(self):
        return self

    def __next__(self):
        if not self._open:
            raise StopIteration
        try:
            ready = _wait_ready(self.settings, self.timeout)
            data = _raw.get(ready, self.settings.points, len(self.settings.channels))
            # A read that failed leaves the buffer partly stale: never handed out.
            again = _raw.ready()
            if again not in (0, 1, 2):
                raise DeviceError("the channel to the board service was lost (talvord stopped or was killed)")
        except BaseException:
            self.close()
            raise
        self.buffers += 1
        # The board fills buffers 1 and 2 in turn: the same one twice means
        # the other was filled and written over before it was taken; the
        # next one waiting already means this one may have been overwritten
        # while it was read.
        problem = None
        if ready == self.last_buffer:
            problem = "a buffer was lost before it was taken"
        elif again:
            problem = "the next buffer was already waiting (one may be lost)"
        self.last_buffer = ready
        if problem:
            self.lost += 1
            if self.on_overflow == "raise":
                self.close()
                raise Overflow(f"buffer {self.buffers}: {problem}")
        return data

    def close(self):
        """Stops the acquisition, halts the DSP and closes the device."""
        if not self._open:
            return
        self._open = False
        try:
            _raw.stop()
            _talvor.board_halt()
        except Error:
            pass
        finally:
            _talvor.device_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass


def stream(channels, rate, points, filter=0.0, on_overflow="count", timeout=None):
    """A Stream: iterate for one (points x channels) int16 array per buffer."""
    return Stream(channels, rate, points, filter, on_overflow, timeout)


def acquire(channels, rate, points, buffers, filter=0.0, on_overflow="raise"):
    """``buffers`` buffers of ``points`` samples of each channel at ``rate``
    samples/s per channel, as int16 of shape (buffers * points, len(channels)).
    ``filter`` is the low-pass coefficient at the conversion rate (rondel's
    FilterCoeff), 0 (none) to below 1. A lost buffer raises
    Overflow unless ``on_overflow="count"``."""
    if buffers < 1:
        raise ValueError(f"buffers {buffers}: at least 1")
    with Stream(channels, rate, points, filter, on_overflow) as s:
        parts = [next(s) for _ in range(buffers)]
    return np.concatenate(parts, axis=0)


def settings(channels, rate, points=1, filter=0.0):
    """The rate, count and filter values an acquisition would use (no board needed)."""
    return Settings(channels, rate, points, filter)


__all__ = ["acquire", "stream", "Stream", "Overflow", "Settings", "settings"]
