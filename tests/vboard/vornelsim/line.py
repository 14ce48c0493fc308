"""The serial line between the board and the host's end of a pty.

Bytes go each way at the line rate of the timing model. Faults are switched here:
a silent board, a slow board, garbage and floods on the line, and actions that fire
when a pattern passes in one direction (unplug mid-command, mid-transfer, ...).
A trace records what the host sends, in bursts, for tests of how the host paces its writes.
"""
import errno
import os
import select
import termios
import threading
import time

from .firmware import PowerOff


class Faults:
    """Fault switches of one board; they outlive power cycles."""

    def __init__(self):
        self.silent = False
        self.slow_s = 0.0
        self.triggers = []  # [direction, pattern, count left, action, argument]
        self.lock = threading.Lock()
        self._quirks_off()

    def _quirks_off(self):
        # firmware variants rather than faults: a port without machine.UART, a stdout that
        # turns LF into CR LF for bytes too, a build without raw-paste, a small file system,
        # a build without some modules, stock MicroPython without the Vornel's slot runner
        self.no_uart = False
        self.crlf_stdout = False
        self.no_raw_paste = False
        self.capacity = None
        self.missing_modules = set()
        self.stock = False

    def on_pattern(self, direction, pattern, action, argument=None, count=1):
        """When `pattern` has passed `count` times going `direction` ("in": host to board, "out":
        board to host), do `action`: "unplug", "garbage" (argument: the bytes), "flood" (argument:
        the byte count), "silent", "pause" (argument: seconds; the board's output stops for that
        long right after the pattern, so the host reads the bytes before and after it apart)."""
        if direction not in ("in", "out"):
            raise ValueError("direction is 'in' or 'out'")
        if action == "pause" and direction != "out":
            raise ValueError("only the board's output pauses")
        if action not in ("unplug", "garbage", "flood", "silent", "pause"):
            raise ValueError("unknown action " + action)
        with self.lock:
            self.triggers.append([direction, bytes(pattern), count, action, argument])

    def clear(self):
        with self.lock:
            self.silent = False
            self.slow_s = 0.0
            self.triggers.clear()
            self._quirks_off()


class Trace:
    """What the host sent while tracing, as bursts: bytes that reached the board less than GAP_S
    after the bytes before them belong to the same burst. Even a silent board's line is traced."""

    GAP_S = 0.004

    def __init__(self):
        self.lock = threading.Lock()
        self.bursts = None
        self.last_s = 0.0

    def start(self):
        with self.lock:
            self.bursts = []

    def stop(self):
        """The bursts since start(), as bytes; tracing ends."""
        with self.lock:
            bursts, self.bursts = self.bursts or [], None
        return [bytes(burst) for burst in bursts]

    def record(self, data):
        with self.lock:
            if self.bursts is None:
                return
            now = time.monotonic()
            if self.bursts and now - self.last_s < self.GAP_S:
                self.bursts[-1] += data
            else:
                self.bursts.append(bytearray(data))
            self.last_s = now


class Line:
    SLICE_S = 0.002  # bytes travel in slices of about this long, each written when its last byte is through

    def __init__(self, master, timing, faults, on_action, trace=None):
        self.master = master
        self.timing = timing
        self.faults = faults
        self.trace = trace or Trace()
        self.on_action = on_action
        self.output_open = lambda: True  # native USB sends only while the host has set DTR
        self.firmware = None
        self.cond = threading.Condition()
        self.out = bytearray()
        self.closed = False
        self.seen = {"in": b"", "out": b""}
        self.out_free_at = 0.0
        self.out_queued_at = 0.0  # when the oldest byte waiting to go out was queued
        self.in_free_at = 0.0
        os.set_blocking(master, False)
        self.threads = [threading.Thread(target=self._reader, name="vornel-line-in", daemon=True),
                        threading.Thread(target=self._writer, name="vornel-line-out", daemon=True)]

    def start(self, firmware):
        self.firmware = firmware
        for thread in self.threads:
            thread.start()

    def stop(self):
        with self.cond:
            self.closed = True
            self.cond.notify_all()
        for thread in self.threads:
            if thread.is_alive() and thread is not threading.current_thread():
                thread.join()

    # board to host
    def send(self, data):
        """The board's output: waits while the board's transmit buffer is full."""
        with self.cond:
            while len(self.out) >= self.timing.tx_buffer and not self.closed:
                self.cond.wait()
            if self.closed:
                raise PowerOff()
            if not self.out:
                self.out_queued_at = time.monotonic()
            self.out += data
            self.cond.notify_all()

    def inject(self, data):
        """Bytes on the line that the firmware did not send (noise, a glitch)."""
        with self.cond:
            self.out[0:0] = data
            self.cond.notify_all()

    def flood(self, count, text=b"flood 0123456789 abcdefghijklmnopqrstuvwxyz\r\n"):
        """A burst that reaches the host at once, faster than the line rate."""
        data = (text * (count // len(text) + 1))[:count]
        self._write(data)

    def _writer(self):
        byte_s = self.timing.byte_s
        slice_size = max(1, int(self.SLICE_S / byte_s)) if byte_s else 1 << 20
        while True:
            with self.cond:
                while not self.out and not self.closed:
                    self.cond.wait()
                if self.closed:
                    return
                chunk = bytes(self.out[:slice_size])
                del self.out[:slice_size]
                queued_at = self.out_queued_at
                self.cond.notify_all()
            if byte_s:
                # the line stays busy while bytes wait, however late this thread wakes up: a
                # slice starts when the line is free or when its bytes came, not when it is taken
                done = max(self.out_free_at, queued_at) + len(chunk) * byte_s
                self._sleep_until(done)
                self.out_free_at = done
            if not self.faults.silent:
                for piece in self._cut_after_pauses(chunk):
                    self._write(self._at_host_speed(piece))
                    self._watch("out", piece)

    def _cut_after_pauses(self, chunk):
        """The chunk cut right after each pattern a pause waits for, so that the pause falls
        exactly there."""
        with self.faults.lock:
            patterns = [t[1] for t in self.faults.triggers if t[0] == "out" and t[3] == "pause"]
        if not patterns:
            return [chunk]
        seen = self.seen["out"]
        window = seen + chunk
        cuts = set()
        for pattern in patterns:
            at = window.find(pattern)
            while at != -1:
                end = at + len(pattern) - len(seen)
                if 0 < end < len(chunk):
                    cuts.add(end)
                at = window.find(pattern, at + 1)
        bounds = [0] + sorted(cuts) + [len(chunk)]
        return [chunk[start:end] for start, end in zip(bounds, bounds[1:])]

    def _write(self, data):
        if self._host_closed() or not self.output_open():
            return  # nobody has the port open: the bytes are lost, as on a real USB bridge
        try:
            os.write(self.master, data)
        except BlockingIOError:
            pass  # the host does not read and its buffer is full: the bytes are lost
        except OSError as error:
            if error.errno not in (errno.EIO, errno.EBADF):
                raise

    def _host_closed(self):
        poller = select.poll()
        poller.register(self.master, select.POLLOUT)
        events = poller.poll(0)
        return not events or events[0][1] & select.POLLHUP

    # host to board
    def _reader(self):
        byte_s = self.timing.byte_s
        slice_size = max(1, int(self.SLICE_S / byte_s)) if byte_s else 1 << 20
        while not self.closed:
            readable, _, _ = select.select([self.master], [], [], 0.05)
            if not readable:
                continue
            try:
                data = os.read(self.master, 4096)
            except BlockingIOError:
                continue
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                time.sleep(0.01)  # the host has not opened the port
                continue
            self.trace.record(data)
            if self.faults.silent:
                continue
            for start in range(0, len(data), slice_size):
                chunk = data[start:start + slice_size]
                if byte_s:
                    done = max(self.in_free_at, time.monotonic()) + len(chunk) * byte_s
                    self._sleep_until(done)
                    self.in_free_at = done
                if self.closed:
                    return
                self.firmware.feed(self._at_host_speed(chunk))
                self._watch("in", chunk)

    def _at_host_speed(self, data):
        """What survives a host port set to another speed than the board's: only noise."""
        try:
            speed = termios.tcgetattr(self.master)[5]
        except termios.error:
            return data
        if speed == termios.B115200:
            return data
        return bytes((byte ^ 0xA5) | 0x80 for byte in data)

    def _sleep_until(self, moment):
        left = moment - time.monotonic()
        if left > 0:
            time.sleep(left)

    def _watch(self, direction, chunk):
        faults = self.faults
        if not faults.triggers:
            return
        window = self.seen[direction] + chunk
        fired = []
        with faults.lock:
            longest = max(len(t[1]) for t in faults.triggers)
            for trigger in list(faults.triggers):
                if trigger[0] != direction:
                    continue
                tail = len(self.seen[direction])
                # count the occurrences that end inside the new chunk
                found = 0
                at = window.find(trigger[1])
                while at != -1:
                    if at + len(trigger[1]) > tail:
                        found += 1
                    at = window.find(trigger[1], at + 1)
                if found:
                    trigger[2] -= found
                    if trigger[2] <= 0:
                        faults.triggers.remove(trigger)
                        fired.append((trigger[3], trigger[4]))
            self.seen[direction] = window[-max(longest - 1, 0):] if longest > 1 else b""
        for action, argument in fired:
            if action == "garbage":
                self._write(argument)
            elif action == "flood":
                self.flood(argument)
            elif action == "silent":
                faults.silent = True
            elif action == "pause":
                time.sleep(argument)
            else:
                self.on_action(action)
