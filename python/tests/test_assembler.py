"""quillon in the process: programs, symbols, listings and its errors."""

import os
import subprocess
import struct

import pytest

import talvor
from conftest import program_path

COUNTER = """long counter = 0;
<100>
main
{
    r1 = 0;
    r2 = counter;
loop_top:
    r1++;
    *r2 = r1;
    goto loop_top;
}
"""


def test_assemble_gives_image_symbols_and_listing():
    program = talvor.assemble(COUNTER, name="counter.dsp")
    # The KV object: its magic first, records, the terminator, then symbols.
    assert struct.unpack_from("<I", program.image)[0] == 0x564B5F5F
    assert program.symbols == {"counter": 0, "main": 0x100, "loop_top": 0x108}
    assert "Listing file from counter.dsp" in program.listing
    assert "000108:" in program.listing and "r1e++" in program.listing


def test_program_matches_quillon_files_and_loads_them(tmp_path):
    source = tmp_path / "counter.dsp"
    source.write_text(COUNTER)
    subprocess.run([program_path("quillon"), "/s", "counter.dsp"], cwd=tmp_path, check=True,
                   stdout=subprocess.DEVNULL)
    in_process = talvor.assemble(COUNTER, name="counter.dsp")
    assert (tmp_path / "counter.dso").read_bytes() == in_process.image
    loaded = talvor.Program.load(tmp_path / "counter.dso")
    assert loaded.symbols == in_process.symbols
    assert loaded.kind == "kv" and loaded.path.endswith("counter.dso")


def test_dss_beside_the_object_adds_its_symbols(tmp_path):
    talvor.assemble(COUNTER).save(tmp_path / "p.dso")
    (tmp_path / "p.dss").write_text(
        "Global symbol values from p.dsp\n\n  extra     00000ABC    label\n\n\n")
    assert talvor.Program.load(tmp_path / "p.dso").symbols["extra"] == 0xABC


@pytest.mark.parametrize("source, line, message", [
    ("main { r1 = ; }", 1, "expected rD = ... cau type expression"),
    ("long a;\nlong a;\n", 2, "duplicate"),
    ("main {\n  goto nowhere;\n}\n", 2, "nowhere"),
])
def test_source_errors_raise_with_quillons_line_and_message(source, line, message):
    with pytest.raises(talvor.AssemblyError) as caught:
        talvor.assemble(source, name="bad.dsp")
    assert caught.value.line == line
    assert message in caught.value.message
    assert caught.value.text.startswith(f"bad.dsp:{line}: error:")
    assert isinstance(caught.value, talvor.Error)


def test_load_refuses_what_is_no_program(tmp_path):
    junk = tmp_path / "junk.dso"
    junk.write_bytes(b"not a program at all")
    with pytest.raises(talvor.Error, match="neither a KV object nor a COFF"):
        talvor.Program.load(junk)
    cut = tmp_path / "cut.dso"
    cut.write_bytes(talvor.assemble(COUNTER).image[:10])
    with pytest.raises(talvor.Error):
        talvor.Program.load(cut)
