"""A virtual Vornel board: MicroPython firmware simulator, serial line model and USB harness."""
from .board import VirtualBoard
from .timing import Timing

__all__ = ["VirtualBoard", "Timing"]
