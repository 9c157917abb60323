"""TALVOR kit from Python: the assembler, a DSP model, the board, the math
library calvix and the ZELKAN acquisition library, with numpy arrays.

    import talvor
    program = talvor.assemble(source)
    sim = talvor.Simulator(program)
    sim.run(until="done")
"""

from . import calvix, dspfloat, zelkan
from .board import Board, diagnose
from .errors import AssemblyError, DeviceError, Error
from .program import Program, assemble
from .recording import Recording
from .simulator import Simulator

__version__ = "2.31"

__all__ = [
    "assemble", "Program", "Simulator", "Board", "diagnose", "Recording", "calvix", "zelkan",
    "dspfloat", "Error", "DeviceError", "AssemblyError",
]
