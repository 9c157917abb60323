"""Programs for the DSP: assembled in the process by quillon, or read from
a ``.dso`` object (with its ``.dss`` symbols when beside it) or a COFF
executable."""

import os
import re

from . import _talvor
from .errors import AssemblyError, Error

# quillon's editor-style diagnostic: "name:line: error: text".
_DIAGNOSTIC = re.compile(r"^(?P<name>.*?):(?P<line>\d+): error: (?P<message>.*)$")
# A fatal one without a line: "name: error: text".
_FATAL = re.compile(r"^(?P<name>.*?): error: (?P<message>.*)$")
_COFF_MAGIC = b"\x62\x01"


class Program:
    """A DSP program.

    ``image``: the bytes of the KV object (for a COFF program, the file's
    bytes); ``symbols``: dict of global name to address; ``listing``: every
    word with its address and decoded text; ``kind``: "kv" or "coff";
    ``path``: the file it came from, or None.
    """

    def __init__(self, image, symbols=None, listing="", kind="kv", path=None):
        self.image = bytes(image)
        self.symbols = dict(symbols or {})
        self.listing = listing
        self.kind = kind
        self.path = path

    def __repr__(self):
        where = f" from {self.path}" if self.path else ""
        return f"<talvor.Program {self.kind}{where}, {len(self.image)} bytes, {len(self.symbols)} symbols>"

    def address(self, where):
        """An address, or the address of a global label of the program."""
        if isinstance(where, str):
            try:
                return self.symbols[where]
            except KeyError:
                raise KeyError(f"{where!r} is not a global symbol of the program") from None
        return int(where)

    def image_words(self):
        """The KV image from its magic to the terminator (a .dso without its symbols)."""
        if self.kind != "kv":
            raise Error("a COFF program has no KV image")
        return _talvor.read_dso(self.image)["image_words"]

    def save(self, path):
        """Writes the KV object as a ``.dso`` file."""
        if self.kind != "kv":
            raise Error("a COFF program is saved as the file it came from")
        with open(path, "wb") as f:
            f.write(self.image)

    @classmethod
    def load(cls, path):
        """Reads a ``.dso`` (with the ``.dss`` beside it, when there is one) or a COFF executable."""
        path = os.fspath(path)
        with open(path, "rb") as f:
            data = f.read()
        if _talvor.is_kv_object(data):
            contents = _talvor.read_dso(data)
            symbols = dict(contents["symbols"])
            dss = os.path.splitext(path)[0] + ".dss"
            if os.path.isfile(dss):
                for name, value in _read_dss(dss).items():
                    symbols.setdefault(name, value)
            return cls(data, symbols, contents["listing"], "kv", path)
        if data[:2] == _COFF_MAGIC:
            return cls(data, {}, "", "coff", path)
        raise Error(f"{path}: neither a KV object nor a COFF executable")


def _read_dss(path):
    symbols = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            parts = line.split()
            if line.startswith("  ") and len(parts) >= 2:
                try:
                    symbols[parts[0]] = int(parts[1], 16)
                except ValueError:
                    continue
    return symbols


def assemble(source, name="program.dsp", passes=1):
    """Assembles ``source`` (text) with quillon in the process.

    Returns a Program; a source error raises AssemblyError with quillon's
    ``line`` and ``message``.
    """
    if passes not in (1, 2):
        raise ValueError("passes is 1 or 2")
    result = _talvor.assemble(source, name, passes)
    if result["ok"]:
        return Program(result["image"], result["symbols"], result["listing"], "kv", None)
    text = result["diagnostics"]
    for line in text.splitlines():
        match = _DIAGNOSTIC.match(line)
        if match:
            raise AssemblyError(int(match["line"]), match["message"], text)
    for line in text.splitlines():
        match = _FATAL.match(line)
        if match:
            raise AssemblyError(0, match["message"], text)
    raise AssemblyError(0, (text or result["console"]).strip() or "assembly failed", text)


__all__ = ["Program", "assemble"]
