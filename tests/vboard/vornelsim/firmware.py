"""The Vornel's MicroPython firmware: boot, friendly REPL, raw REPL and running programs.

The REPL loops follow MicroPython's pyexec and readline byte for byte. Programs run
under CPython in the firmware's thread, with the board's modules and MicroPython's
printed forms; Ctrl-C reaches them through a trace function, as MicroPython's
pending-exception check does between bytecodes.
"""
import ast
import collections
import re
import sys
import threading
import time

from . import modules, pyvornel
from .mpformat import mp_repr, traceback_text

CTRL_A, CTRL_B, CTRL_C, CTRL_D, CTRL_E = 1, 2, 3, 4, 5
CTRL_F, CTRL_K, CTRL_N, CTRL_P, CTRL_U = 6, 11, 14, 16, 21

VERSION = "1.29.0"
BUILD_DATE = "2026-12-15"
MACHINE = "Vornel with ESP32"
BANNER = (f"MicroPython v{VERSION} on {BUILD_DATE}; {MACHINE}\r\n"
          'Type "help()" for more information.\r\n').encode()
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n"
RAW_PASTE_WINDOW = 128  # half of the board's 256-byte input buffer
SLOT_NOTICE = "Execute last selected script."
NO_SLOT = 99

ROM_TEXT = (b"ets Jun  8 2016 00:22:57\r\n\r\n"
            b"rst:%s,boot:0x13 (SPI_FAST_FLASH_BOOT)\r\n"
            b"configsip: 0, SPIWP:0xee\r\n"
            b"clk_drv:0x00,q_drv:0x00,d_drv:0x00,cs0_drv:0x00,hd_drv:0x00,wp_drv:0x00\r\n"
            b"mode:DIO, clock div:2\r\n"
            b"load:0x3fff0030,len:4728\r\n"
            b"load:0x40078000,len:14888\r\n"
            b"load:0x40080400,len:3368\r\n"
            b"entry 0x400805cc\r\n")
POWER_ON = b"0x1 (POWERON_RESET)"
SOFTWARE_RESET = b"0xc (SW_CPU_RESET)"
# IO0 held low as a reset ends: the ROM's serial loader instead of MicroPython
DOWNLOAD_ROM_TEXT = (b"ets Jun  8 2016 00:22:57\r\n\r\n"
                     b"rst:%s,boot:0x3 (DOWNLOAD_BOOT(UART0/UART1/SDIO_REI_REO_V2))\r\n"
                     b"waiting for download\r\n")
EN_RISE_S = 0.01  # the EN pin's RC delay after the circuit lets it go
# The loader's answer to a SLIP-framed SYNC request (command 0x08), status 0 (success)
SLIP_END = 0xC0
SYNC_REPLY = bytes([SLIP_END, 0x01, 0x08, 0x04, 0x00, 0x07, 0x07, 0x12, 0x20,
                    0x00, 0x00, 0x00, 0x00, SLIP_END])

COMPOUND_START = re.compile(r"(?:if|while|for|try|with|def|class|async)(?![A-Za-z0-9_])")


class PowerOff(BaseException):
    """The board lost power: the firmware thread ends."""


class HardReset(BaseException):
    def __init__(self, cause=SOFTWARE_RESET):
        super().__init__()
        self.cause = cause


class SoftReset(BaseException):
    """machine.soft_reset(), or Ctrl-D: back to the REPL with a fresh interpreter."""


_current = threading.local()


def _display(value):
    """sys.displayhook for the REPL's single-input mode: MicroPython's repr of the value."""
    firmware = getattr(_current, "firmware", None)
    if firmware is None:
        return sys.__displayhook__(value)
    if value is not None:
        firmware.write_text(mp_repr(value) + "\n")


sys.displayhook = _display


class _FStringsAsMicroPython(ast.NodeTransformer):
    """f"{x}" and f"{x!r}" print values as MicroPython does."""

    def visit_FormattedValue(self, node):
        self.generic_visit(node)
        if node.format_spec is None and node.conversion in (-1, ord("s"), ord("r")):
            helper = "__mp_repr__" if node.conversion == ord("r") else "__mp_str__"
            node.value = ast.Call(func=ast.Name(id=helper, ctx=ast.Load()), args=[node.value], keywords=[])
            node.conversion = -1
        return node


def continue_with_input(text):
    """MicroPython's rule for the friendly REPL: is the statement unfinished?"""
    if not text:
        return False
    compound = text.startswith("@") or COMPOUND_START.match(text) is not None
    paren = brack = brace = 0
    quote = None
    i = 0
    while i < len(text):
        c = text[i]
        if c in "'\"":
            triple = text[i:i + 3] == c * 3
            if quote is None:
                quote = c * 3 if triple else c
                i += 2 if triple else 0
            elif quote == c * 3 and triple:
                quote = None
                i += 2
            elif quote == c:
                quote = None
        elif c == "\\" and i + 1 < len(text) and text[i + 1] in "'\"\\":
            if quote is not None:
                i += 1
        elif quote is None:
            paren += (c == "(") - (c == ")")
            brack += (c == "[") - (c == "]")
            brace += (c == "{") - (c == "}")
        i += 1
    if quote is not None and len(quote) == 3:
        return True
    if (paren > 0 or brack > 0 or brace > 0) and quote is None:
        return True
    if text.endswith("\\"):
        return True
    return compound and not text.endswith("\n")


class Firmware:
    """One power cycle of the board. `send` puts bytes on the line (it may block at line rate)."""

    def __init__(self, state, timing, send, extra_delay=lambda: 0.0):
        self.state = state
        self.timing = timing
        self.send = send
        self.extra_delay = extra_delay
        self.lock = threading.Condition()
        self.rx = collections.deque()
        self.pending = None
        self.delivered = False
        self.stopped = threading.Event()
        self.interrupt_enabled = False
        self.powered = True
        self.raw_mode = False
        self.history = []
        self.booted_at = time.monotonic()
        self.last_was_cr = False
        self.user_files = {"<stdin>"}
        self.session = None
        self.wifi = modules.Wifi(self)
        self.buttons = pyvornel.Buttons()
        self.quirks = None
        # the auto-reset circuit of a USB-serial bridge: EN held low, IO0 low
        self.held_in_reset = False
        self.en_low = False
        self.en_high_at = 0.0
        self.io0_low = False
        self.boot_held = False
        self.boot_mode = "run"  # or "held" in reset, or "download" in the ROM's loader
        # native USB: called when the chip resets, which takes the USB device away with it
        self.on_chip_reset = None
        self.thread = threading.Thread(target=self._main, name="vornel-firmware", daemon=True)

    # --- the line -------------------------------------------------------------------------
    def start(self, cause=POWER_ON):
        self.start_cause = cause
        self.thread.start()

    def feed(self, data):
        """Bytes that arrived from the host."""
        with self.lock:
            for byte in data:
                if byte == CTRL_C and self.interrupt_enabled:
                    if self.pending is None:
                        self.pending = KeyboardInterrupt()
                else:
                    self.rx.append(byte)
            self.lock.notify_all()

    def power_off(self):
        with self.lock:
            self.powered = False
            self.pending = PowerOff()
            self.lock.notify_all()

    def press_reset(self, boot_held=False):
        """The reset button; with the BOOT button held too, the ROM's loader starts."""
        with self.lock:
            self.boot_held = boot_held
            self.pending = HardReset(POWER_ON)
            self.lock.notify_all()

    def set_strapping(self, en_low, io0_low):
        """The EN and IO0 pins as the auto-reset circuit drives them. EN low holds the chip in
        reset; EN rises slowly through the board's RC delay, and IO0 is sampled when the reset
        ends (so a host that sets DTR and clears RTS right after each other enters the loader)."""
        with self.lock:
            self.io0_low = io0_low
            if en_low and not self.held_in_reset:
                self.held_in_reset = True
                if not isinstance(self.pending, PowerOff):
                    self.pending = HardReset(POWER_ON)
            self.en_low = en_low
            if not en_low:
                self.en_high_at = time.monotonic()
            self.lock.notify_all()

    def write_raw(self, data):
        self.rearm_interrupts()
        self.check_power()
        if data:
            self.send(bytes(data))

    def write_text(self, text):
        text = text.replace("\n", "\r\n")
        try:
            # bytes a text file could not decode go out as they were
            data = text.encode("utf-8", "surrogateescape")
        except UnicodeEncodeError:
            data = text.encode("utf-8", "replace")
        self.write_raw(data)

    def check_power(self):
        if not self.powered:
            raise PowerOff()

    def _raise_pending(self, interruptible):
        pending = self.pending
        if isinstance(pending, (PowerOff, HardReset)):
            # stays pending: a program that catches it and calls the board again is ended anyway
            self.delivered = True
            raise pending
        if interruptible and pending is not None:
            self.pending = None
            raise pending

    def hard_reset(self):
        """machine.reset(): the board restarts whatever the program's handlers say."""
        self.rearm_interrupts()
        with self.lock:
            if self.pending is None or isinstance(self.pending, KeyboardInterrupt):
                self.pending = HardReset()
            self.delivered = True
            raise self.pending

    def rx_chr(self):
        with self.lock:
            while not self.rx:
                self._raise_pending(self.interrupt_enabled)
                self.lock.wait()
            self._raise_pending(self.interrupt_enabled)
            return self.rx.popleft()

    def wait(self, seconds):
        """Sleep on the board; Ctrl-C (while a program runs), a reset or power loss cut it short."""
        self.rearm_interrupts()
        deadline = time.monotonic() + seconds
        with self.lock:
            while True:
                self._raise_pending(self.interrupt_enabled)
                left = deadline - time.monotonic()
                if left <= 0:
                    return
                self.lock.wait(left)

    def turnaround(self):
        self.wait(self.timing.turnaround_s + self.extra_delay())

    # --- boot -----------------------------------------------------------------------------
    def _main(self):
        _current.firmware = self
        try:
            self._run(self.start_cause)
        except PowerOff:
            if self.session is not None:
                self.session.close_files()
        finally:
            self.stopped.set()

    def _run(self, cause):
        """Boot, then the REPL, until the power goes; a reset boots again."""
        while True:
            try:
                self._boot(cause)
                hard = True
                while True:
                    try:
                        self._session(hard)
                    except SoftReset:
                        self.write_raw(b"MPY: soft reboot\r\n")
                        self.wait(self.timing.soft_reboot_s)
                        hard = False
            except HardReset as reset:
                cause = reset.cause
                if self.on_chip_reset is not None:
                    self._leave_usb()

    def _swallowed(self):
        """The program caught the reset or the power loss and carries on: end it all the same.

        A reset boots again from here, below the program's frames, which never run again;
        without power the thread stops for good."""
        pending = self.pending
        if isinstance(pending, HardReset):
            self.interrupt_enabled = False
            try:
                self._run(pending.cause)
            except PowerOff:
                pass
        self.stopped.set()
        threading.Event().wait()

    def _leave_usb(self):
        """Native USB: the chip's reset ends its USB device; the power goes next."""
        self.on_chip_reset()
        with self.lock:
            while self.powered:
                self.lock.wait()
        raise PowerOff()

    def _boot(self, cause):
        with self.lock:
            self.rx.clear()
            self.pending = None
            self.delivered = False
            self.interrupt_enabled = False
            while self.held_in_reset and self.powered:
                self.boot_mode = "held"
                rising = EN_RISE_S - (time.monotonic() - self.en_high_at)
                if not self.en_low and rising <= 0:
                    self.held_in_reset = False
                else:
                    self.lock.wait(rising if not self.en_low else None)
            if not self.powered:
                raise PowerOff()
            self.pending = None  # the reset that ended the hold
            download = self.io0_low or self.boot_held
            self.boot_held = False
            self.boot_mode = "download" if download else "run"
        self.raw_mode = False
        self.wifi = modules.Wifi(self)  # a reset restarts the radio: no network joined
        self.wait(self.timing.reset_rom_s)
        if download:
            self.write_raw(DOWNLOAD_ROM_TEXT % cause)
            self._serial_loader()
        self.write_raw(ROM_TEXT % cause)
        self.wait(self.timing.reset_boot_s)
        with self.lock:
            self.rx.clear()  # what the host sent during the boot never reached MicroPython
        self.booted_at = time.monotonic()

    def _serial_loader(self):
        """The ROM's download mode: no Python, only SLIP frames, of which it answers SYNC;
        a reset or the power ends it."""
        frame = bytearray()
        while True:
            c = self.rx_chr()
            if c != SLIP_END:
                frame.append(c)
                continue
            if frame[:2] == b"\x00\x08":
                self.write_raw(SYNC_REPLY)
            frame.clear()

    def _session(self, hard):
        if self.session is not None:
            self.session.close_files()  # the soft reboot's garbage collection finalises them
        self.session = modules.Session(self)
        self.globals = self.session.new_globals("__main__")
        self.run_file("boot.py")
        stock = self.quirks is not None and self.quirks.stock
        if hard and not self.raw_mode and not stock:
            self.write_text(SLOT_NOTICE + "\n")
            slot = self.state.nvs_get("lastSelected")
            if isinstance(slot, int) and 0 <= slot <= 9:
                self.run_file(f"usr/usr{slot}.py")
        if not self.raw_mode:
            self.run_file("main.py")
        while True:
            if self.raw_mode:
                self.raw_repl()
            else:
                self.friendly_repl()

    def run_file(self, path):
        try:
            with open(self.state.host_path(path), "rb") as f:
                source = f.read()
        except OSError:
            return
        self.execute(source, path, "exec", print_eof=False)

    # --- running code ---------------------------------------------------------------------
    def execute(self, source, filename, mode, print_eof):
        """MicroPython's parse_compile_execute: run, then print the traceback of an uncaught error."""
        text = source.decode("utf-8", "replace").replace("\r\n", "\n").replace("\r", "\n")
        self.user_files.add(filename)
        error = None
        soft_reset = False
        with self.lock:
            self.interrupt_enabled = True
        try:
            try:
                tree = ast.parse(text, filename, mode)
                code = compile(ast.fix_missing_locations(_FStringsAsMicroPython().visit(tree)),
                               filename, mode, dont_inherit=True)
                self.run_code(code, self.globals)
            finally:
                with self.lock:
                    self.interrupt_enabled = False
                    pending, self.pending = self.pending, None
            if isinstance(pending, (PowerOff, HardReset)):
                raise pending
            if pending is not None:
                raise pending
        except (PowerOff, HardReset):
            raise
        except SoftReset:
            soft_reset = True
        except SystemExit:
            pass
        except BaseException as exc:  # the program's own error, printed as the board prints it
            error = exc
        if print_eof:
            self.write_raw(b"\x04")
        if error is not None:
            self.write_raw(traceback_text(error, self.user_files).encode("utf-8", "replace"))
        if print_eof:
            self.write_raw(b"\x04")
        if soft_reset:
            raise SoftReset()

    def run_code(self, code, namespace):
        previous = sys.gettrace()
        sys.settrace(self._trace)
        try:
            exec(code, namespace)
        finally:
            sys.settrace(previous)

    def rearm_interrupts(self):
        """Python drops a tracer that raised; once the program caught that exception and calls the
        board again, its frames are traced again, so the next Ctrl-C or reset still reaches it."""
        if not self.interrupt_enabled or threading.current_thread() is not self.thread:
            return
        if self.delivered and isinstance(self.pending, (PowerOff, HardReset)):
            self._swallowed()
        if sys.gettrace() == self._trace:
            return
        sys.settrace(self._trace)
        frame = sys._getframe(1)
        while frame is not None:
            if frame.f_code.co_filename in self.user_files:
                frame.f_trace = self._trace_step
                frame.f_trace_opcodes = True
            frame = frame.f_back

    def _trace(self, frame, event, arg):
        if frame.f_code.co_filename not in self.user_files:
            return None
        # per opcode: a loop on one line gives no line events, and must still see Ctrl-C
        frame.f_trace_opcodes = True
        self._check_interrupt()
        return self._trace_step

    def _trace_step(self, frame, event, arg):
        if self.pending is not None:
            self._check_interrupt()
        return self._trace_step

    def _check_interrupt(self):
        if self.pending is not None:
            with self.lock:
                self._raise_pending(True)

    # --- raw REPL -------------------------------------------------------------------------
    def raw_repl(self):
        """MicroPython's raw REPL; returns when Ctrl-B switches to the friendly REPL."""
        self.write_raw(RAW_BANNER)
        line = bytearray()
        self.write_raw(b">")
        while True:
            c = self.rx_chr()
            if c == CTRL_A:
                if len(line) == 2 and line[0] == CTRL_E:
                    self.raw_paste(line[1])
                    line.clear()
                    self.write_raw(b">")
                    continue
                line.clear()
                self.write_raw(RAW_BANNER + b">")
            elif c == CTRL_B:
                self.write_raw(b"\r\n")
                self.raw_mode = False
                return
            elif c == CTRL_C:
                line.clear()
            elif c == CTRL_D:
                self.turnaround()
                self.write_raw(b"OK")
                if not line:
                    self.write_raw(b"\r\n")
                    raise SoftReset()
                self.execute(bytes(line), "<stdin>", "exec", print_eof=True)
                line.clear()
                self.write_raw(b">")
            else:
                line.append(c)

    def raw_paste(self, command):
        """Raw-paste mode: the host sends within windows that the board grants with 0x01."""
        self.turnaround()
        if command != ord("A") or (self.quirks is not None and self.quirks.no_raw_paste):
            self.write_raw(b"R\x00")
            return
        self.write_raw(b"R\x01" + bytes([RAW_PASTE_WINDOW & 0xFF, RAW_PASTE_WINDOW >> 8, 1]))
        source = bytearray()
        remain = RAW_PASTE_WINDOW
        while True:
            c = self.rx_chr()
            if c in (CTRL_C, CTRL_D):
                self.write_raw(b"\x04")  # end of input, as the board saw it
                break
            source.append(c)
            remain -= 1
            if remain == 0:
                self.write_raw(b"\x01")
                remain = RAW_PASTE_WINDOW
        self.turnaround()
        if c == CTRL_C:
            self.write_raw(b"\x04" + traceback_text(KeyboardInterrupt(), self.user_files).encode() + b"\x04")
            return
        self.execute(bytes(source), "<stdin>", "exec", print_eof=True)

    # --- friendly REPL --------------------------------------------------------------------
    def friendly_repl(self):
        self.write_raw(BANNER)
        while True:
            line = []
            ret = self.readline(line, ">>> ")
            if ret == CTRL_A:
                self.write_raw(b"\r\n")
                self.raw_mode = True
                return
            if ret == CTRL_B:
                self.write_raw(b"\r\n")
                return
            if ret == CTRL_C:
                self.write_raw(b"\r\n")
                continue
            if ret == CTRL_D:
                self.write_raw(b"\r\n")
                raise SoftReset()
            if ret == CTRL_E:
                text = self.paste_mode()
                if text is None:
                    continue
                self.turnaround()
                self.execute(text, "<stdin>", "exec", print_eof=False)
                continue
            if not line:
                continue
            cancelled = False
            while continue_with_input("".join(line)):
                line.append("\n")
                ret = self.readline(line, "... ")
                if ret == CTRL_C:
                    self.write_raw(b"\r\n")
                    cancelled = True
                    break
                if ret == CTRL_D:
                    break
            if cancelled:
                continue
            self.turnaround()
            self.execute(self._encode(line), "<stdin>", "single", print_eof=False)

    def paste_mode(self):
        self.write_raw(b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== ")
        text = bytearray()
        while True:
            c = self.rx_chr()
            if c == CTRL_C:
                self.write_raw(b"\r\n")
                return None
            if c == CTRL_D:
                self.write_raw(b"\r\n")
                return bytes(text)
            text.append(c)
            self.write_raw(b"\r\n=== " if c == 0x0D else bytes([c]))

    def _auto_indent(self, line):
        """readline's auto-indent: the previous line's indent, one more after a colon."""
        text = "".join(line)
        if len(text) <= 1 or not text.endswith("\n"):
            return 0
        start = text[:-1].rfind("\n") + 1
        first = start
        while first < len(text) and text[first] == " ":
            first += 1
        if start > 0 and first + 1 == len(text):
            # the previous line is all blanks: stop auto-indenting when the one before it is too
            k = start - 1
            while k > 0:
                if text[k - 1] == "\n":
                    return 0
                if text[k - 1] != " ":
                    break
                k -= 1
        count = (first - start) // 4
        if text[-2] == ":":
            count += 1
        return count

    def readline(self, line, prompt, auto_indent=True):
        """MicroPython's line editor: echoes, edits and returns 0 on Enter or the control key."""
        orig = len(line)
        cursor = orig
        self.write_raw(prompt.encode())
        if auto_indent:
            for _ in range(self._auto_indent(line)):
                line.extend("    ")
                self.write_raw(b"    ")
                cursor += 4
        history_index = -1
        escape = b""
        while True:
            c = self.rx_chr()
            after_cr, self.last_was_cr = self.last_was_cr, c == 0x0D
            last_len = len(line)
            step_back = 0
            step_forward = 0
            redraw = False
            if escape:
                escape += bytes([c])
                key = self._escape_key(escape)
                if key is None:
                    continue
                escape = b""
                c = key
            if c == 0x1B:
                escape = b"\x1b"
                continue
            if isinstance(c, str):
                if c == "left" and cursor > orig:
                    step_back = 1
                elif c == "right" and cursor < len(line):
                    step_forward = 1
                elif c == "home":
                    step_back = cursor - orig
                elif c == "end":
                    step_forward = len(line) - cursor
                elif c == "delete" and cursor < len(line):
                    del line[cursor]
                    redraw = True
                elif c in ("up", "down"):
                    history_index += 1 if c == "up" else -1
                    if c == "up" and history_index >= len(self.history):
                        history_index = len(self.history) - 1
                        continue
                    if history_index < -1:
                        history_index = -1
                        continue
                    entry = self.history[history_index] if history_index >= 0 else []
                    del line[orig:]
                    line.extend(entry)
                    step_back = cursor - orig
                    redraw = True
                    step_forward = len(entry)
                else:
                    continue
            elif CTRL_A <= c <= CTRL_E and len(line) == orig:
                return c
            elif c == CTRL_A:
                step_back = cursor - orig
            elif c == CTRL_B:
                if cursor > orig:
                    step_back = 1
            elif c == CTRL_C:
                return c
            elif c == CTRL_D:
                if cursor < len(line):
                    del line[cursor]
                    redraw = True
            elif c == CTRL_E:
                step_forward = len(line) - cursor
            elif c == CTRL_F:
                if cursor < len(line):
                    step_forward = 1
            elif c == CTRL_K:
                del line[cursor:]
                redraw = True
            elif c == CTRL_U:
                step_back = cursor - orig
                del line[orig:cursor]
                redraw = True
            elif c == 0x0D or (c == 0x0A and not after_cr):
                self.write_raw(b"\r\n")
                entry = line[orig:]
                if entry and (not self.history or self.history[0] != entry):
                    self.history.insert(0, entry)
                    del self.history[8:]
                return 0
            elif c == 0x0A:
                continue
            elif c in (0x08, 0x7F):
                if cursor > orig:
                    blanks = 0
                    for ch in line[orig:cursor]:
                        if ch != " ":
                            blanks = 0
                            break
                        blanks += 1
                    count = 4 if blanks >= 4 else 1
                    del line[cursor - count:cursor]
                    step_back = count
                    redraw = True
            elif 32 <= c <= 126:
                line.insert(cursor, chr(c))
                redraw = True
                step_forward = 1
            elif c >= 0x80:
                line.insert(cursor, chr(c))
                redraw = True
                step_forward = 1
            else:
                continue
            if step_back:
                self._cursor_back(step_back)
                cursor -= step_back
            if redraw:
                if len(line) < last_len:
                    self.write_raw(b"\x1b[K")
                self.write_raw(self._encode(line[cursor:]))
                self._cursor_back(len(line) - (cursor + step_forward))
                cursor += step_forward
            elif step_forward:
                self.write_raw(self._encode(line[cursor:cursor + step_forward]))
                cursor += step_forward

    @staticmethod
    def _encode(chars):
        # the line holds bytes as characters; bytes from 0x80 up go out as they came in
        return "".join(chars).encode("latin-1")

    def _cursor_back(self, count):
        if count <= 0:
            return
        self.write_raw(b"\b" * count if count <= 4 else b"\x1b[%dD" % count)

    @staticmethod
    def _escape_key(sequence):
        """The key of a complete escape sequence, "ignored" for unknown ones, None while unfinished."""
        keys = {b"\x1b[A": "up", b"\x1b[B": "down", b"\x1b[C": "right", b"\x1b[D": "left",
                b"\x1b[H": "home", b"\x1b[F": "end", b"\x1bOH": "home", b"\x1bOF": "end",
                b"\x1b[1~": "home", b"\x1b[7~": "home", b"\x1b[4~": "end", b"\x1b[8~": "end",
                b"\x1b[3~": "delete"}
        if sequence in keys:
            return keys[sequence]
        if len(sequence) == 2 and sequence[1:] in (b"[", b"O"):
            return None
        if len(sequence) == 3 and sequence[2:].isdigit():
            return None
        return "ignored"

    def input_line(self, prompt):
        """input(): the same line editor, with the interrupt on."""
        line = []
        ret = self.readline(line, prompt, auto_indent=False)
        if ret == CTRL_D and not line:
            raise EOFError()
        return self._encode(line).decode("utf-8", "replace")
