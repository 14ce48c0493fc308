"""The host's end of the line, for Python tests: a raw tty opened by path."""
import errno
import os
import select
import termios
import time
import tty


class HostPort:
    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd)
        attributes = termios.tcgetattr(self.fd)
        attributes[4] = attributes[5] = termios.B115200
        termios.tcsetattr(self.fd, termios.TCSANOW, attributes)
        self.hung_up = False

    def write(self, data):
        view = memoryview(bytes(data))
        while view:
            try:
                written = os.write(self.fd, view)
            except BlockingIOError:
                select.select([], [self.fd], [], 0.05)
                continue
            except OSError as error:
                if error.errno != errno.EIO:
                    raise
                self.hung_up = True
                return
            view = view[written:]

    def read(self, timeout):
        """What arrives within `timeout` seconds of waiting for the first byte; b"" if nothing."""
        readable, _, _ = select.select([self.fd], [], [], timeout)
        if not readable:
            return b""
        try:
            return os.read(self.fd, 65536)
        except BlockingIOError:
            return b""
        except OSError as error:
            if error.errno != errno.EIO:
                raise
            self.hung_up = True
            return b""

    def read_until(self, token, timeout=5.0):
        """Reads until `token` has arrived, or each wait of `timeout` seconds gave nothing."""
        data = b""
        while token not in data:
            chunk = self.read(timeout)
            if not chunk:
                break
            data += chunk
        return data

    def read_quiet(self, quiet=0.1):
        """Reads until the line has been quiet for `quiet` seconds."""
        data = b""
        while True:
            chunk = self.read(quiet)
            if not chunk:
                return data
            data += chunk

    def exchange(self, data, token, timeout=5.0):
        self.write(data)
        return self.read_until(token, timeout)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def settle(port, deadline=5.0):
    """Waits for a freshly powered board to reach its prompt and leaves the line quiet."""
    end = time.monotonic() + deadline
    while time.monotonic() < end:
        if port.exchange(b"\x03", b">>> ", timeout=0.3).endswith(b">>> "):
            port.read_quiet(0.05)
            return
    raise AssertionError("the board never showed its prompt")
