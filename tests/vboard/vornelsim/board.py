"""A virtual Vornel on a pty of its own: power it on, talk to the pty, power it off.

Tests of the firmware use this directly (the host end is the pty's path); the USB
harness puts the same pty behind a umockdev USB device.
"""
import os
import shutil
import tempfile
import termios
import threading
import tty

from .firmware import POWER_ON, Firmware
from .line import Faults, Line, Trace
from .pyvornel import Buttons
from .state import BoardState
from .timing import Timing


class VirtualBoard:
    def __init__(self, state_dir=None, timing=None):
        self.own_folder = None
        if state_dir is None:
            self.own_folder = tempfile.mkdtemp(prefix="vornel-board-")
            state_dir = self.own_folder
        self.state = BoardState(state_dir)
        self.timing = timing or Timing.realistic()
        self.faults = Faults()
        self.trace = Trace()
        self.buttons = Buttons()
        self.firmware = None
        self.line = None
        self.master = None
        self.pty_path = None
        self.lock = threading.RLock()
        self.on_unplug_request = self.power_off
        # set by the USB variants: EN and IO0 as the host's modem lines drive them, whether the
        # board's output reaches the host now, and what a reset of the chip does to the USB device
        self.strapping = (False, False)
        self.output_open = lambda: True
        self.on_chip_reset = None

    @property
    def files_dir(self):
        return self.state.files

    @property
    def powered(self):
        return self.master is not None

    def power_on(self):
        """Start the board on a new pty; returns the path the host opens."""
        with self.lock:
            if self.master is not None:
                return self.pty_path
            master, slave = os.openpty()
            self.pty_path = os.ttyname(slave)
            tty.setraw(slave, termios.TCSANOW)
            os.close(slave)
            self.master = master
            self.line = Line(master, self.timing, self.faults, self._line_action, self.trace)
            self.line.output_open = lambda: self.output_open()
            self.firmware = Firmware(self.state, self.timing, self.line.send, lambda: self.faults.slow_s)
            self.firmware.buttons = self.buttons
            self.firmware.quirks = self.faults
            self.firmware.on_chip_reset = self.on_chip_reset
            self.firmware.set_strapping(*self.strapping)
            self.line.start(self.firmware)
            self.firmware.start(POWER_ON)
            return self.pty_path

    def power_off(self):
        """Cut the power: the host's open port sees a hang-up."""
        with self.lock:
            if self.master is None:
                return
            self.line.stop()
            self.firmware.power_off()
            self.firmware.stopped.wait(timeout=5)
            os.close(self.master)
            self.master = None
            self.line = self.firmware = None

    def press_reset(self, boot_held=False):
        with self.lock:
            if self.firmware is not None:
                self.firmware.press_reset(boot_held)

    def set_strapping(self, en_low, io0_low):
        with self.lock:
            self.strapping = (en_low, io0_low)
            if self.firmware is not None:
                self.firmware.set_strapping(en_low, io0_low)

    def set_timing(self, timing):
        with self.lock:
            self.timing = timing
            if self.firmware is not None:
                self.firmware.timing = timing
                self.line.timing = timing

    def garbage(self, data):
        with self.lock:
            if self.line is not None:
                self.line.inject(data)

    def flood(self, count):
        with self.lock:
            if self.line is not None:
                self.line.flood(count)

    def _line_action(self, action):
        if action == "unplug":
            # the line's own threads fire this; unplugging joins them, so another thread does it
            threading.Thread(target=self.on_unplug_request, daemon=True).start()

    def close(self):
        self.power_off()
        if self.own_folder is not None:
            shutil.rmtree(self.own_folder, ignore_errors=True)
            self.own_folder = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
