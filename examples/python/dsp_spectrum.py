#!/usr/bin/env python3
"""Computes a windowed power spectrum on the DSP with calvix beside numpy's
and prints the strongest lines of both and the largest difference.

    build/bin/talvord --device-dir /tmp/talvor --unpaced &
    TALVOR_DEVICE_DIR=/tmp/talvor python3 examples/python/dsp_spectrum.py
"""

import sys

import numpy as np

import talvor
from talvor import calvix

N = 1024
RATE = 8000.0


def main():
    t = np.arange(N) / RATE
    signal = (np.sin(2 * np.pi * 1000 * t) + 0.25 * np.sin(2 * np.pi * 2500 * t)).astype(np.float32)
    window = np.hanning(N).astype(np.float32)
    try:
        dsp = calvix.spectrum(signal, window)
    except talvor.Error as error:
        print(f"dsp_spectrum: {error}", file=sys.stderr)
        return 1
    host = np.abs(np.fft.fft(signal * window)) ** 2
    frequencies = np.fft.fftfreq(N, 1 / RATE)
    half = N // 2
    print("strongest lines (Hz, DSP power, numpy power):")
    for k in sorted(np.argsort(dsp[:half])[-4:]):
        print(f"  {frequencies[k]:7.1f}  {dsp[k]:12.3f}  {host[k]:12.3f}")
    print(f"largest difference: {np.abs(dsp - host).max():.3g} of a peak of {host.max():.3g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
