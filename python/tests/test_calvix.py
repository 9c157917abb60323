"""calvix from Python against numpy as the oracle, on a real talvord; and
its failures raised with their reasons."""

import numpy as np
import pytest

import talvor
from talvor import calvix

rng = np.random.default_rng(7)
X = rng.standard_normal(256).astype(np.float32)
Y = rng.standard_normal(256).astype(np.float32)
POSITIVE = rng.uniform(0.01, 100.0, 64).astype(np.float32)
A = (rng.standard_normal((6, 6)) + 6 * np.eye(6)).astype(np.float32)
B = rng.standard_normal((6, 3)).astype(np.float32)
TALL = rng.standard_normal((9, 4)).astype(np.float32)


def circular(x, h):
    return np.real(np.fft.ifft(np.fft.fft(x) * np.fft.fft(h)))


# (name, what the DSP computes, numpy's answer, absolute tolerance)
CASES = [
    ("add", lambda: calvix.add(X, Y), lambda: X + Y, 1e-6),
    ("subtract", lambda: calvix.subtract(X, Y), lambda: X - Y, 1e-6),
    ("multiply", lambda: calvix.multiply(X, Y), lambda: X * Y, 1e-6),
    ("axpy", lambda: calvix.axpy(X, 0.5, Y), lambda: X + 0.5 * Y, 1e-6),
    ("scale", lambda: calvix.scale(X, -3.0), lambda: -3.0 * X, 1e-5),
    ("scale_int16", lambda: calvix.scale_int16(X, 1000.0), lambda: np.round(X * 1000.0), 1),
    ("inner", lambda: calvix.inner(X, Y), lambda: np.inner(X, Y), 1e-4),
    ("matmul", lambda: calvix.matmul(A, B), lambda: A @ B, 1e-5),
    ("matmul vector", lambda: calvix.matmul(A, X[:6]), lambda: A @ X[:6], 1e-5),
    ("normal equations", lambda: np.concatenate([m.ravel() for m in calvix.normal_equations(TALL, X[:9])]),
     lambda: np.concatenate([(TALL.T @ TALL).ravel(), TALL.T @ X[:9]]), 1e-5),
    ("solve", lambda: calvix.solve(A, X[:6]), lambda: np.linalg.solve(A, X[:6]), 1e-5),
    ("tridiag", lambda: calvix.tridiag(np.r_[0, X[:7]], 4 + np.abs(Y[:8]), np.r_[X[8:15], 0], Y[8:16]),
     lambda: np.linalg.solve(np.diag(4 + np.abs(Y[:8])) + np.diag(X[:7], -1) + np.diag(X[8:15], 1), Y[8:16]), 1e-5),
    ("fft", lambda: calvix.fft(X), lambda: np.fft.fft(X), 1e-4),
    ("fft complex", lambda: calvix.fft(X[:128] + 1j * Y[:128]), lambda: np.fft.fft(X[:128] + 1j * Y[:128]), 1e-4),
    ("ifft", lambda: calvix.ifft(X[:64] - 1j * Y[:64]), lambda: np.fft.ifft(X[:64] - 1j * Y[:64]), 1e-6),
    ("rfft", lambda: calvix.rfft(X), lambda: np.fft.rfft(X), 1e-4),
    ("irfft", lambda: calvix.irfft(np.fft.rfft(X)), lambda: X, 1e-5),
    ("spectrum", lambda: calvix.spectrum(X), lambda: np.abs(np.fft.fft(X)) ** 2, 2e-3),
    ("spectrum window", lambda: calvix.spectrum(X, np.hanning(256)),
     lambda: np.abs(np.fft.fft(X * np.hanning(256).astype(np.float32))) ** 2, 2e-3),
    ("convolve", lambda: calvix.convolve(X[:50], Y[:50]), lambda: circular(X[:50], Y[:50]), 1e-5),
    ("correlate", lambda: calvix.correlate(X[:50], Y[:50]),
     lambda: np.array([np.dot(X[:50], np.roll(Y[:50], -k)) for k in range(50)]), 1e-5),
    ("fir", lambda: calvix.fir(X[:40], Y[:5]), lambda: np.convolve(X[:40], Y[:5])[:40], 1e-5),
    ("fir history", lambda: calvix.fir(X[:40], Y[:5], history=X[100:104]),
     lambda: np.convolve(np.r_[X[100:104], X[:40]], Y[:5])[4:44], 1e-5),
    ("poly_range", lambda: calvix.poly_range([1, -2, 0.5], -1.0, 0.25, 9),
     lambda: np.polynomial.polynomial.polyval(-1.0 + 0.25 * np.arange(9), [1, -2, 0.5]), 1e-6),
    ("sin", lambda: calvix.sin(X), lambda: np.sin(X), 1e-6),
    ("cos", lambda: calvix.cos(X.reshape(16, 16)), lambda: np.cos(X.reshape(16, 16)), 1e-6),
    ("sqrt", lambda: calvix.sqrt(POSITIVE), lambda: np.sqrt(POSITIVE), 1e-5),
    ("log10", lambda: calvix.log10(POSITIVE), lambda: np.log10(POSITIVE), 1e-6),
    ("reciprocal", lambda: calvix.reciprocal(POSITIVE), lambda: 1 / POSITIVE, 1e-5),
    ("sin_range", lambda: calvix.sin_range(0.0, 0.1, 32), lambda: np.sin(0.1 * np.arange(32)), 1e-6),
    ("log10_range", lambda: calvix.log10_range(1.0, 0.5, 32), lambda: np.log10(1 + 0.5 * np.arange(32)), 1e-6),
    ("polar", lambda: calvix.polar_to_complex(POSITIVE[:8], X[:8]), lambda: POSITIVE[:8] * np.exp(1j * X[:8]), 1e-4),
    ("interpolate", lambda: calvix.interpolate(X[:10], 28),
     lambda: np.interp(np.linspace(0, 9, 28), np.arange(10), X[:10]), 1e-6),
]


@pytest.mark.parametrize("name, dsp, oracle, tolerance", CASES, ids=[c[0] for c in CASES])
def test_routine_agrees_with_numpy(unpaced_service, name, dsp, oracle, tolerance):
    got = dsp()
    expected = oracle()
    assert np.shape(got) == np.shape(expected)
    np.testing.assert_allclose(got, expected, rtol=1e-5, atol=tolerance)


def test_spline_passes_through_its_knots_and_is_natural(unpaced_service):
    x = np.arange(8, dtype=np.float32)
    y = np.sin(x).astype(np.float32)
    u, v = calvix.spline(x, y, 8)
    np.testing.assert_allclose(u, x, atol=1e-6)
    np.testing.assert_allclose(v, y, atol=1e-5)
    _, curvature = calvix.spline(x, y, 8, derivative=2)
    assert abs(curvature[0]) < 1e-5 and abs(curvature[-1]) < 1e-5


def test_calvix_after_the_board_was_used_for_another_program(unpaced_service):
    calvix.sin([0.5])
    with talvor.Board() as board:
        board.init()
        board.write(0, np.zeros(4096), "u4")  # wipes the math image
    np.testing.assert_allclose(calvix.cos([0.0, np.pi]), [1, -1], atol=1e-6)


@pytest.mark.parametrize("call, reason", [
    (lambda: calvix.fft(np.zeros(6)), "powers of two"),
    (lambda: calvix.fft(np.zeros(4096)), "powers of two"),
    (lambda: calvix.rfft(np.zeros(1)), "powers of two"),
    (lambda: calvix.solve(np.ones((3, 3)), [1, 2, 3]), "singular"),
    (lambda: calvix.tridiag([0, 1], [0, 1], [1, 0], [1, 1]), "pivot is zero"),
])
def test_refused_or_failed_routines_raise_with_a_reason(unpaced_service, call, reason):
    with pytest.raises(talvor.Error, match=reason):
        call()


@pytest.mark.parametrize("call", [
    lambda: calvix.add([1, 2], [1]),
    lambda: calvix.matmul(np.ones((2, 3)), np.ones(3)),
    lambda: calvix.spline([1], [1], 4),
    lambda: calvix.interpolate([1, 2], 0),
])
def test_inconsistent_arguments_are_refused_before_the_dsp(call):
    with pytest.raises(ValueError):
        call()


def test_routine_on_a_service_without_a_board_says_so(use_service):
    use_service("--backend", "floating")
    with pytest.raises(talvor.Error, match="no TALVOR board answers"):
        calvix.sin([1.0])


def test_routines_from_several_threads_take_turns(unpaced_service):
    import threading

    results, errors = {}, []

    def work(k):
        try:
            x = (X * (k + 1)).astype(np.float32)
            for _ in range(5):
                results[k] = (calvix.fft(x), np.fft.fft(x))
        except Exception as error:  # noqa: BLE001 - reported below
            errors.append(error)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(3)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for k, (got, expected) in results.items():
        np.testing.assert_allclose(got, expected, rtol=1e-5, atol=1e-3 * (k + 1))
