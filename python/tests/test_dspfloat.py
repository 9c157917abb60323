"""The vectorised float conversions against the DSP model's own conversion
instructions (an independent implementation)."""

import numpy as np
import pytest

import talvor

COUNT = 256
CONVERT = f"""constant count = {COUNT};
<0>
long src[count];
long dst[count];
to_ieee {{
    r1 = src;
    r2 = dst;
    do count
        *r2++ = a0 = ieee(*r1++);
done:
    goto done;
}}
to_dsp {{
    r1 = src;
    r2 = dst;
    do count
        *r2++ = a0 = dsp(*r1++);
dsp_done:
    goto dsp_done;
}}
"""


@pytest.fixture(scope="module")
def program():
    return talvor.assemble(CONVERT)


def sample_floats(seed):
    rng = np.random.default_rng(seed)
    mantissa = rng.uniform(1.0, 2.0, COUNT)
    exponent = rng.integers(-120, 120, COUNT)
    sign = rng.choice([-1.0, 1.0], COUNT)
    values = (sign * mantissa * 2.0 ** exponent).astype(np.float32)
    values[:6] = [0.0, 1.0, -1.0, 0.5, -0.75, 3.0e38]
    return values


def run(program, entry, words):
    sim = talvor.Simulator(program, start=entry)
    sim.write("src", words, "u4")
    assert sim.run(until="done" if entry == "to_ieee" else "dsp_done") == "until"
    return sim.read("dst", COUNT, "u4")


@pytest.mark.parametrize("seed", [1, 2])
def test_to_dsp_matches_the_dsps_dsp_instruction(program, seed):
    values = sample_floats(seed)
    expected = run(program, "to_dsp", values.view(np.uint32))
    np.testing.assert_array_equal(talvor.dspfloat.to_dsp(values), expected)


@pytest.mark.parametrize("seed", [3, 4])
def test_to_ieee_matches_the_dsps_ieee_instruction(program, seed):
    words = talvor.dspfloat.to_dsp(sample_floats(seed))
    expected = run(program, "to_ieee", words).view(np.float32)
    np.testing.assert_array_equal(talvor.dspfloat.to_ieee(words), expected)


def test_round_trip_is_exact_and_keeps_the_shape():
    values = sample_floats(5).reshape(16, 16)
    words = talvor.dspfloat.to_dsp(values)
    assert words.shape == (16, 16) and words.dtype == np.uint32
    back = talvor.dspfloat.to_ieee(words)
    assert back.dtype == np.float32
    np.testing.assert_array_equal(back, values)
