"""Memory views shared by the simulator and the board: the dtypes a read or
write takes, and the conversion between numpy arrays and DSP bytes."""

import numpy as np

from . import dspfloat

# Little-endian like the DSP; "dspf" is a DSP float word, seen as float32.
DTYPES = {
    "u1": np.dtype("<u1"),
    "i2": np.dtype("<i2"),
    "u2": np.dtype("<u2"),
    "i4": np.dtype("<i4"),
    "u4": np.dtype("<u4"),
    "dspf": np.dtype("<u4"),
}


def _dtype(dtype):
    try:
        return DTYPES[dtype]
    except (KeyError, TypeError):
        raise ValueError(f"dtype {dtype!r}: use one of {', '.join(DTYPES)}") from None


def byte_count(count, dtype):
    if count < 0:
        raise ValueError(f"count {count} is negative")
    return count * _dtype(dtype).itemsize


def from_bytes(data, dtype):
    words = np.frombuffer(data, dtype=_dtype(dtype)).copy()
    return dspfloat.to_ieee(words) if dtype == "dspf" else words


def to_bytes(array, dtype):
    kind = _dtype(dtype)
    if dtype == "dspf":
        return dspfloat.to_dsp(np.asarray(array, dtype=np.float32).ravel()).astype("<u4").tobytes()
    values = np.asarray(array).ravel()
    if values.dtype.kind == "f" or values.dtype != kind:
        info = np.iinfo(kind)
        if values.size and (values.min() < info.min or values.max() > info.max):
            raise ValueError(f"values outside the range of {dtype} ({info.min} to {info.max})")
    return values.astype(kind).tobytes()


def check_address(address):
    if not 0 <= address <= 0xFFFFFF:
        raise ValueError(f"address 0x{address:X} is outside DSP memory (0 to 0xFFFFFF)")
    return address
