#!/usr/bin/env python3
"""Acquires two A/D channels through the board service and saves a plot
(acquire.png, or the path given) when matplotlib is installed; prints each
channel's mean, minimum and maximum either way.

    build/bin/talvord --device-dir /tmp/talvor &
    TALVOR_DEVICE_DIR=/tmp/talvor python3 examples/python/acquire_plot.py
"""

import sys

import numpy as np

import talvor

CHANNELS = [0, 9]
RATE = 1000.0  # samples per second per channel
POINTS = 200  # per buffer
BUFFERS = 3


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "acquire.png"
    try:
        data = talvor.zelkan.acquire(CHANNELS, RATE, POINTS, BUFFERS)
    except talvor.Error as error:
        print(f"acquire_plot: {error}", file=sys.stderr)
        return 1
    settings = talvor.zelkan.settings(CHANNELS, RATE, POINTS)
    print(f"{data.shape[0]} samples of {len(CHANNELS)} channels at {settings.rate:.3f} samples/s")
    for column, channel in enumerate(CHANNELS):
        samples = data[:, column]
        print(f"  channel {channel:2d}  mean {samples.mean():8.1f}  min {samples.min():6d}  max {samples.max():6d}")
    try:
        import matplotlib

        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot")
        return 0
    time = np.arange(data.shape[0]) / settings.rate
    figure, axes = plt.subplots(len(CHANNELS), 1, sharex=True)
    for axis, column, channel in zip(np.atleast_1d(axes), range(len(CHANNELS)), CHANNELS):
        axis.plot(time, data[:, column])
        axis.set_ylabel(f"channel {channel}")
    np.atleast_1d(axes)[-1].set_xlabel("seconds")
    figure.savefig(out)
    print(f"plot saved in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
