"""Exact conversions between IEEE single floats and the DSP's float words."""

import numpy as np

from . import _talvor


def to_dsp(array):
    """IEEE floats (any shape) to DSP float words, as uint32."""
    return _talvor.ieee_to_dsp(np.asarray(array, dtype=np.float32))


def to_ieee(array):
    """DSP float words (uint32, any shape) to float32."""
    return _talvor.dsp_to_ieee(np.asarray(array, dtype=np.uint32))


__all__ = ["to_dsp", "to_ieee"]
