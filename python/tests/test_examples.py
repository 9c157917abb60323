"""The examples of examples/python run as a user runs them."""

import os
import subprocess
import sys

import pytest

EXAMPLES = os.path.join(os.path.dirname(__file__), "..", "..", "examples", "python")


def run(name, *args, cwd=None):
    return subprocess.run([sys.executable, os.path.join(EXAMPLES, name), *args], cwd=cwd,
                          capture_output=True, text=True, timeout=120, env=dict(os.environ))


def test_simulate_fir_prints_the_filter_output():
    result = run("simulate_fir.py")
    assert result.returncode == 0, result.stderr
    assert "stopped: until" in result.stdout and "y = 1.625" in result.stdout


def test_dsp_spectrum_agrees_with_numpy(unpaced_service):
    result = run("dsp_spectrum.py")
    assert result.returncode == 0, result.stderr
    assert "1000.0" in result.stdout and "2500.0" in result.stdout


def test_acquire_plot_acquires_and_plots_when_it_can(paced_service, tmp_path):
    result = run("acquire_plot.py", str(tmp_path / "a.png"), cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "channel  9" in result.stdout
    assert (tmp_path / "a.png").exists() or "matplotlib is not installed" in result.stdout


def test_examples_explain_a_missing_service(tmp_path, monkeypatch):
    monkeypatch.setenv("TALVOR_DEVICE_DIR", str(tmp_path))
    for name in ("acquire_plot.py", "dsp_spectrum.py"):
        result = run(name, cwd=tmp_path)
        assert result.returncode == 1
        assert "talvord" in result.stderr
