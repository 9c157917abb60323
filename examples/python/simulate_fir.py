#!/usr/bin/env python3
"""Assembles a 4-tap FIR filter, runs it on the DSP model in this process
to its label "stop" and prints the output and the moved delay line.
No board and no service needed."""

import talvor

SOURCE = """
constant taps = 4;

<0>
dspf c[taps] = { 0.5, 0.25, 0.125, 0.0625 };
dspf x[taps + 1] = { 1.0, 2.0, 3.0, 4.0 };    /* x0 is the newest */
dspf y;

fir {
    register cp = r1, xp = r2, moved = r3;
    cp = (c + (taps - 1) * 4);
    xp = (x + (taps - 1) * 4);
    moved = (x + taps * 4);
    a0 = (*moved-- = *xp--) * *cp--;
    do (taps - 1)
        a0 = a0 + (*moved-- = *xp--) * *cp--;
    cp = y;
    *cp = a0 = a0;
stop:
    goto stop;
}
"""


def main():
    program = talvor.assemble(SOURCE, name="fir.dsp")
    sim = talvor.Simulator(program, start="fir")
    reason = sim.run(until="stop")
    print(f"stopped: {reason} at 0x{sim.pc:06X} after {sim.instructions} instructions")
    print("y =", sim.read("y", 1, "dspf")[0])
    print("x =", sim.read("x", 5, "dspf"))
    print("a0 =", sim.registers["a0"])


if __name__ == "__main__":
    main()
