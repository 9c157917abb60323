"""Fixtures: a real talvord on a private device directory, and the package's
one channel to it closed after every test."""

import os
import shutil
import signal
import socket as socket_module
import subprocess
import sys
import tempfile
import time

import pytest

import talvor
from talvor import _talvor

BIN_DIR = os.environ.get("TALVOR_BIN_DIR") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "bin")


def program_path(name):
    path = os.path.join(BIN_DIR, name)
    if not os.path.exists(path):
        pytest.skip(f"{name} is not built ({path})")
    return path


def _accepts(path):
    """Whether the service takes connections: its socket is bound before it
    listens, so a socket that merely exists may still refuse a client."""
    probe = socket_module.socket(socket_module.AF_UNIX, socket_module.SOCK_STREAM)
    try:
        probe.settimeout(5)
        probe.connect(path)
        # Wait for the hello, so the service has seen us before we leave.
        return len(probe.recv(8, socket_module.MSG_WAITALL)) == 8
    except OSError:
        return False
    finally:
        probe.close()


class Service:
    """talvord on a fresh directory (its root too), until stop()."""

    def __init__(self, *args):
        self.dir = tempfile.mkdtemp(prefix="talvor-py-")
        self.log = open(os.path.join(self.dir, "talvord.log"), "w")
        env = dict(os.environ, TALVOR_ROOT=self.dir)
        self.process = subprocess.Popen(
            [program_path("talvord"), "--device-dir", self.dir, *args],
            stdout=self.log, stderr=subprocess.STDOUT, env=env)
        socket = os.path.join(self.dir, "Talvor")
        deadline = time.monotonic() + 20
        while not _accepts(socket):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"talvord did not start: {open(self.log.name).read()}")
            time.sleep(0.01)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def remove(self):
        self.stop()
        shutil.rmtree(self.dir, ignore_errors=True)


@pytest.fixture(autouse=True)
def closed_channel():
    yield
    _talvor.device_close()


def _service(*args):
    service = Service(*args)
    saved = os.environ.get("TALVOR_DEVICE_DIR")
    os.environ["TALVOR_DEVICE_DIR"] = service.dir
    try:
        yield service
    finally:
        _talvor.device_close()
        if saved is None:
            os.environ.pop("TALVOR_DEVICE_DIR", None)
        else:
            os.environ["TALVOR_DEVICE_DIR"] = saved
        service.remove()


@pytest.fixture(scope="module")
def unpaced_service():
    """A service whose DSP runs as fast as it can: for calvix and the board."""
    yield from _service("--unpaced")


@pytest.fixture
def paced_service():
    """A service at real time: acquisitions get their buffers at the set rate."""
    yield from _service("--speed", "1")


@pytest.fixture
def use_service():
    """Points the package at a service made inside the test."""
    saved = os.environ.get("TALVOR_DEVICE_DIR")
    made = []

    def start(*args):
        service = Service(*args)
        made.append(service)
        os.environ["TALVOR_DEVICE_DIR"] = service.dir
        return service

    yield start
    _talvor.device_close()
    for service in made:
        service.remove()
    if saved is None:
        os.environ.pop("TALVOR_DEVICE_DIR", None)
    else:
        os.environ["TALVOR_DEVICE_DIR"] = saved


def python_holding_device(device_dir):
    """Another process that opens the device and holds it until killed."""
    code = ("import sys, talvor; b = talvor.Board(); print('open', flush=True); sys.stdin.read()")
    env = dict(os.environ, TALVOR_DEVICE_DIR=device_dir)
    holder = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True, env=env)
    assert holder.stdout.readline().strip() == "open"
    return holder


def write_coff(path, sections):
    """A fully located COFF executable: (address, bytes) per section."""
    import struct

    header = struct.pack("<7I", 0x162, len(sections), 0, 0, 0, 0, 0x0002)
    table, data = b"", b""
    offset = 28 + 44 * len(sections)
    for address, raw in sections:
        table += struct.pack("<8s9I", b".text", address, address, len(raw),
                             offset + len(data), 0, 0, 0, 0, 0)
        data += raw
    with open(path, "wb") as f:
        f.write(header + table + data)
