"""The math library calvix: every routine computed by the DSP, numpy in and
numpy out, named as numpy names the same operation where it has one.

Each call opens the device when it is closed (DeviceError with the reason
when it cannot) and raises Error with a reason when the routine fails.
Results are float32, as the DSP computes them."""

import numpy as np

from . import _talvor
from .errors import Error

_raw = _talvor.calvix
LARGEST_TRANSFORM = _raw.LARGEST_TRANSFORM
TIME_LIMIT_MS = _raw.TIME_LIMIT_MS


def _vector(x, name="x"):
    a = np.ascontiguousarray(x, dtype=np.float32)
    if a.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not of shape {a.shape}")
    return a


def _same_length(*arrays):
    sizes = {a.size for a in arrays}
    if len(sizes) > 1:
        raise ValueError(f"the arrays differ in length: {sorted(sizes)}")


def _transform_size(n, smallest=1):
    if not (smallest <= n <= LARGEST_TRANSFORM and n & (n - 1) == 0):
        raise Error(
            f"a transform of {n} points: the DSP transforms powers of two from {smallest} to {LARGEST_TRANSFORM}"
        )


def _window_for(x, window):
    """The window as a vector as long as x, or None."""
    if window is None:
        return None
    w = _vector(window, "window")
    _same_length(x, w)
    return w


def _positive(n, name):
    if n < 1:
        raise ValueError(f"{name} must be at least 1, not {n}")


def init():
    """Loads the math image (done by the first routine anyway)."""
    _raw.init()


# Element-wise arithmetic.
def add(x, y):
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    return _raw.add(x, y)


def subtract(x, y):
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    return _raw.sub(x, y)


def multiply(x, y):
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    return _raw.vmult(x, y)


def axpy(x, c, y):
    """x + c y."""
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    return _raw.xpcy(x, float(c), y)


def scale(x, c):
    """c x."""
    return _raw.scale(_vector(x), float(c))


def scale_int16(x, c, rounding="nearest"):
    """c x as int16, saturated; rounding "nearest" or "truncate" (toward zero)."""
    if rounding not in ("nearest", "truncate"):
        raise ValueError('rounding is "nearest" or "truncate"')
    return _raw.iscale(_vector(x), float(c), 1 if rounding == "nearest" else 0)


def inner(x, y):
    """Sum of x[i] y[i] (numpy.inner of two vectors)."""
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    return np.float32(_raw.inner(x, y))


dot = inner


def matmul(a, b):
    """a @ b for a square n x n and b n x m (or a vector of n)."""
    a = np.asarray(a, dtype=np.float32)
    b = np.asarray(b, dtype=np.float32)
    if a.ndim != 2 or a.shape[0] != a.shape[1]:
        raise ValueError(f"a must be square, not of shape {a.shape}")
    n = a.shape[0]
    vector = b.ndim == 1
    columns = b.reshape(n, 1) if vector else b
    if columns.ndim != 2 or columns.shape[0] != n:
        raise ValueError(f"b must have {n} rows, not shape {b.shape}")
    m = columns.shape[1]
    # The routine takes the m columns as rows and gives the products as rows.
    out = _raw.mmult(np.ascontiguousarray(a), np.ascontiguousarray(columns.T), n, m)
    result = out.reshape(m, n).T
    return result.ravel() if vector else np.ascontiguousarray(result)


def normal_equations(a, b):
    """(AᵀA, Aᵀb) for a of shape n x m and b of n."""
    a = np.ascontiguousarray(a, dtype=np.float32)
    b = _vector(b, "b")
    if a.ndim != 2 or a.shape[0] != b.size:
        raise ValueError(f"a must be {b.size} x m, not of shape {a.shape}")
    n, m = a.shape
    c, d = _raw.AtranA(a, b, n, m)
    return c.reshape(m, m), d


def lu_solve(a, b):
    """Gaussian elimination with partial pivoting: (lu, x, rows), lu the
    factors of P a (U on and above the diagonal, L's multipliers below),
    rows the original row of each factor row. A singular system raises."""
    a = np.ascontiguousarray(a, dtype=np.float32)
    b = _vector(b, "b")
    n = b.size
    if a.shape != (n, n):
        raise ValueError(f"a must be {n} x {n}, not of shape {a.shape}")
    lu, x, rows = _raw.gauss(a, b)
    if n and np.isnan(x).all():
        raise Error("solve: the matrix is singular (a pivot vanished)")
    return lu.reshape(n, n), x, rows.astype(np.intp)


def solve(a, b):
    """x with a x = b (numpy.linalg.solve for one right side)."""
    return lu_solve(a, b)[1]


def tridiag(lower, diagonal, upper, d):
    """x of lower[i] x[i-1] + diagonal[i] x[i] + upper[i] x[i+1] = d[i]
    (lower[0] and upper[-1] unused), without pivoting."""
    a, b, c, d = (_vector(v, n) for v, n in ((lower, "lower"), (diagonal, "diagonal"), (upper, "upper"), (d, "d")))
    _same_length(a, b, c, d)
    x = _raw.tridiag(a, b, c, d)[3]
    if b.size and np.isnan(x).all():
        raise Error("tridiag: a pivot is zero (the system needs pivoting or is singular)")
    return x


# Transforms.
def _complex_pairs(x):
    z = np.asarray(x, dtype=np.complex64).ravel()
    return np.ascontiguousarray(np.stack([z.real, z.imag], axis=1).ravel(), dtype=np.float32)


def _complex(pairs):
    return (pairs[0::2] + 1j * pairs[1::2]).astype(np.complex64)


def fft(x):
    """numpy.fft.fft: X[k] = sum x[j] exp(-2 pi i jk/n); n a power of two up to 2048."""
    x = np.asarray(x)
    if x.ndim != 1:
        raise ValueError("fft takes a one-dimensional array")
    _transform_size(x.size)
    return _complex(_raw.fourier(_complex_pairs(x), 1))


def ifft(x):
    """numpy.fft.ifft: divided by n."""
    x = np.asarray(x)
    if x.ndim != 1:
        raise ValueError("ifft takes a one-dimensional array")
    _transform_size(x.size)
    return _complex(_raw.fourier(_complex_pairs(x), 0))


def rfft(x):
    """numpy.fft.rfft: the n/2 + 1 non-negative frequencies of n real samples."""
    x = _vector(x)
    n = x.size
    _transform_size(n, 2)
    y = _raw.rfourier(x, 1)
    out = np.empty(n // 2 + 1, dtype=np.complex64)
    out[0] = y[0]
    out[n // 2] = y[1]
    out[1 : n // 2] = y[2::2] + 1j * y[3::2]
    return out


def irfft(X, n=None):
    """numpy.fft.irfft for an even n (default 2 (len(X) - 1))."""
    X = np.asarray(X, dtype=np.complex64)
    if X.ndim != 1:
        raise ValueError("irfft takes a one-dimensional array")
    n = 2 * (X.size - 1) if n is None else n
    _transform_size(n, 2)
    if X.size < n // 2 + 1:
        X = np.concatenate([X, np.zeros(n // 2 + 1 - X.size, np.complex64)])
    y = np.empty(n, dtype=np.float32)
    y[0] = X[0].real
    y[1] = X[n // 2].real
    y[2::2] = X[1 : n // 2].real
    y[3::2] = X[1 : n // 2].imag
    return _raw.rfourier(y, 0)


def spectrum(x, window=None):
    """|fft(x * window)|**2 for all n frequencies."""
    x = _vector(x)
    _transform_size(x.size)
    w = _window_for(x, window)
    return _raw.spectrum(x, w)


def _convolve_both(x, h, window):
    x, h = _vector(x), _vector(h, "h")
    _same_length(x, h)
    _positive(x.size, "n")
    return _raw.convolve(x, h, _window_for(x, window))


def convolve(x, h, window=None):
    """Circular convolution: y[k] = sum x[j] h[(k - j) mod n] (x times window when given)."""
    return _convolve_both(x, h, window)[0]


def correlate(x, h, window=None):
    """Circular correlation: y[k] = sum x[j] h[(j + k) mod n]."""
    return _convolve_both(x, h, window)[1]


def fir(x, taps, history=None):
    """FIR filter: y[j] = sum taps[k] s[j - k] over the samples s = history + x,
    i.e. numpy.convolve(history + x, taps)[len(taps) - 1 + ...] for each x;
    ``history`` (the len(taps) - 1 samples before x, zeros by default)."""
    x, d = _vector(x), _vector(taps, "taps")
    _positive(d.size, "len(taps)")
    _positive(x.size, "len(x)")
    n = d.size
    # The routine's history is n samples; the first is never used (k < n).
    before = np.zeros(n, dtype=np.float32)
    if history is not None:
        h = _vector(history, "history")
        if h.size != n - 1:
            raise ValueError(f"history must hold len(taps) - 1 = {n - 1} samples")
        before[1:] = h
    return _raw.fir(before, x, d)


def poly_range(coefficients, start, step, count):
    """c[0] + c[1] t + ... at t = start + i step, i < count (coefficients lowest first,
    as numpy.polynomial.polynomial.polyval)."""
    c = _vector(coefficients, "coefficients")
    _positive(c.size, "len(coefficients)")
    _positive(count, "count")
    return _raw.poly_array(c, float(start), float(step), int(count))


def _function(entry, name):
    def over_array(x):
        x = np.asarray(x, dtype=np.float32)
        if x.size == 0:
            return x.copy()
        return _raw.vfunc(entry, np.ascontiguousarray(x.ravel())).reshape(x.shape)

    over_array.__name__ = name
    over_array.__doc__ = f"numpy.{name} computed by the DSP."
    return over_array


def _range(entry, name):
    def over_range(start, step, count):
        _positive(count, "count")
        return _raw.varray(entry, float(start), float(step), int(count))

    over_range.__name__ = name + "_range"
    over_range.__doc__ = f"{name}(start + i step), i < count, computed by the DSP."
    return over_range


sin = _function(_raw.SINE, "sin")
cos = _function(_raw.COSINE, "cos")
sqrt = _function(_raw.SQRT, "sqrt")
log10 = _function(_raw.LOG10, "log10")
reciprocal = _function(_raw.RECIPROCAL, "reciprocal")
sin_range = _range(_raw.SINE, "sin")
cos_range = _range(_raw.COSINE, "cos")
sqrt_range = _range(_raw.SQRT, "sqrt")
log10_range = _range(_raw.LOG10, "log10")
reciprocal_range = _range(_raw.RECIPROCAL, "reciprocal")


def polar_to_complex(r, theta):
    """r exp(i theta) as complex64."""
    r, theta = _vector(r, "r"), _vector(theta, "theta")
    _same_length(r, theta)
    pairs = np.ascontiguousarray(np.stack([r, theta], axis=1).ravel())
    return _complex(_raw.polar_to_xy(pairs))


def interpolate(x, count):
    """x linearly interpolated at count places from its first to its last sample."""
    x = _vector(x)
    _positive(x.size, "len(x)")
    _positive(count, "count")
    return _raw.interpolate(x, int(count))


def spline(x, y, count, derivative=0):
    """Natural cubic spline through (x, y), x ascending: (u, v) with u count
    equally spaced places from x[0] to x[-1] and v the spline (derivative 0),
    its slope (1) or its second derivative (2) there."""
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    if x.size < 2:
        raise ValueError("a spline needs at least two knots")
    _positive(count, "count")
    if derivative not in (0, 1, 2):
        raise ValueError("derivative is 0, 1 or 2")
    _, u, v = _raw.spline(x, y, int(count), derivative)
    return u, v


def spline_coefficients(x, y):
    """Per interval (c1, c2, c3, c4, c5): s(t) = c1 + c2 d + c3 d² + c4 d³,
    d = t - x[i], and c5 the second derivative at x[i]."""
    x, y = _vector(x), _vector(y, "y")
    _same_length(x, y)
    if x.size < 2:
        raise ValueError("a spline needs at least two knots")
    return _raw.spline(x, y, 1, 0)[0]


def set_waits(a, b):
    """Wait-state codes (0 to 3) for the later routines."""
    for v in (a, b):
        if not 0 <= v <= 3:
            raise ValueError("wait-state codes are 0 to 3")
    _raw.set_waits(a, b)


__all__ = [
    "add", "subtract", "multiply", "axpy", "scale", "scale_int16", "inner", "dot", "matmul",
    "normal_equations", "lu_solve", "solve", "tridiag", "fft", "ifft", "rfft", "irfft",
    "spectrum", "convolve", "correlate", "fir", "poly_range", "sin", "cos", "sqrt", "log10",
    "reciprocal", "sin_range", "cos_range", "sqrt_range", "log10_range", "reciprocal_range",
    "polar_to_complex", "interpolate", "spline", "spline_coefficients", "set_waits", "init",
]
