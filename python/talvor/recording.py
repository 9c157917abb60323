"""A rondel or scope recording: the header (RONDEL.HDR, SCOPE.HDR) and every
data file of the run beside it, in order."""

import os
import re
import struct
import warnings

import numpy as np

from .errors import Error

HEADER_BYTES = 1104
# Numbered (or time-named) data files, which sort by name in recording order.
_NUMBERED = re.compile(r"^[0-9A-F]{8}\.OUT$")


class Recording:
    """``channels`` (titles, or "ch N" when untitled), ``numbers`` (A/D channel
    numbers), ``rate`` (samples/s per channel), ``data`` (int16, samples x
    channels, every data file in order), ``time`` (seconds from the first
    sample), ``files`` (the data files read)."""

    def __init__(self, header_path, files=None):
        header_path = os.fspath(header_path)
        with open(header_path, "rb") as f:
            header = f.read(HEADER_BYTES + 1)
        if len(header) != HEADER_BYTES:
            raise Error(f"{header_path}: a header file holds {HEADER_BYTES} bytes, not {len(header)}")
        ident = header[:32].split(b"\0")[0].decode("latin-1")
        if not ident.startswith("KV "):
            raise Error(f"{header_path}: not an acquisition header (identification {ident!r})")
        channels, per_file, sample_bytes = struct.unpack_from("<3i", header, 32)
        (rate,) = struct.unpack_from("<d", header, 48)
        coeff, scale = struct.unpack_from("<2d", header, 64)
        if not 1 <= channels <= 64:
            raise Error(f"{header_path}: channel count {channels} is not 1 to 64")
        if sample_bytes != 2:
            raise Error(f"{header_path}: only 2-byte samples are known")
        if per_file < 1:
            raise Error(f"{header_path}: samples per file {per_file} is not positive")
        self.header_path = header_path
        self.identification = ident
        self.rate = rate
        self.filter_coeff = coeff
        self.filter_scale = scale
        self.samples_per_file = per_file
        self.numbers = []
        titles = []
        for i in range(channels):
            (number,) = struct.unpack_from("<i", header, 80 + 16 * i)
            title = header[84 + 16 * i : 96 + 16 * i].split(b"\0")[0].decode("latin-1").strip()
            self.numbers.append(number)
            titles.append(title or f"ch {number}")
        self.channels = titles
        self.files = list(files) if files is not None else self._data_files()
        self._data = None

    def _data_files(self):
        folder = os.path.dirname(os.path.abspath(self.header_path))
        prefix = os.path.basename(self.header_path).rsplit(".", 1)[0]
        names = sorted(n for n in os.listdir(folder) if _NUMBERED.match(n))
        single = prefix + ".OUT"
        if os.path.isfile(os.path.join(folder, single)):
            names.insert(0, single)
        return [os.path.join(folder, n) for n in names]

    @property
    def data(self):
        if self._data is None:
            row = 2 * len(self.channels)
            whole = self.samples_per_file * row
            parts = []
            for path in self.files:
                size = os.path.getsize(path)
                if size != whole:
                    # Another run's file, or a cut-off one: not this recording's.
                    warnings.warn(f"{path}: {size} bytes, a data file of this recording holds {whole}; left out")
                    continue
                parts.append(np.fromfile(path, dtype="<i2").reshape(-1, len(self.channels)))
            if parts:
                self._data = np.concatenate(parts, axis=0)
            else:
                self._data = np.zeros((0, len(self.channels)), dtype=np.int16)
        return self._data

    @property
    def time(self):
        return np.arange(self.data.shape[0]) / self.rate

    def __repr__(self):
        return (f"<talvor.Recording {self.header_path}: {len(self.channels)} channels at "
                f"{self.rate:g} samples/s, {len(self.files)} data files>")


__all__ = ["Recording"]
