"""The host's end of the line, for Python tests: a raw tty opened by path."""
import errno
import itertools
import os
import select
import termios
import time
import tty

# Waits for an answer the board owes: generous, as a busy machine may hold the simulator back
# for seconds; a passing test never waits them out.
ANSWER_WAIT_S = 30.0
RAW_BANNER = b"raw REPL; CTRL-B to exit\r\n>"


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

    def read_until(self, token, timeout=ANSWER_WAIT_S):
        """Reads until `token` has arrived, or each wait of `timeout` seconds gave nothing."""
        return self.read_while(lambda data: token not in data, timeout)

    def read_while(self, waiting, timeout=ANSWER_WAIT_S):
        """Reads while `waiting(data so far)` holds, or until a wait of `timeout` seconds gave nothing."""
        data = b""
        while waiting(data):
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

    def exchange(self, data, token, timeout=ANSWER_WAIT_S):
        self.write(data)
        return self.read_until(token, timeout)

    def enter_raw(self):
        """Ctrl-A at a friendly prompt; returns once the whole raw-mode banner has been read."""
        answer = self.exchange(b"\x01", RAW_BANNER)
        if not answer.endswith(RAW_BANNER):
            raise AssertionError("no raw-mode banner alone: %r" % answer)

    def close(self):
        if self.fd is not None:
            os.close(self.fd)
            self.fd = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


_nonces = itertools.count(int(time.monotonic() * 1000) % 100000 * 1000 + 1000)


def settle(port, deadline=60.0):
    """Brings the board to an empty friendly prompt with nothing left unread on the line.

    Boot text, prompts owed to earlier keys and bytes lost while the board was booting all
    come before the answer to a sum only this call typed, as the board answers in order."""
    end = time.monotonic() + deadline
    data = b""
    answers = []

    def answered(seen=b""):
        return any(answer in data + seen for answer in answers)

    while not answered() and time.monotonic() < end:
        # Keys typed while the board boots are lost: type again now and then until one is answered.
        nonce = next(_nonces)
        port.write(b"\x03%d+1\r" % nonce)
        answers.append(b"\r\n%d\r\n>>> " % (nonce + 1))
        data += port.read_while(lambda seen: not answered(seen), 1.0)
    # Every later sum is answered too, in turn; the last answer ends what the board owes.
    while answers and answers[-1] not in data and time.monotonic() < end:
        data += port.read(max(0.0, end - time.monotonic()))
    if not answers or answers[-1] not in data:
        raise AssertionError("the board never answered at its prompt: %r" % data[-200:])
    extra = data.partition(answers[-1])[2]
    if extra:
        raise AssertionError("the board said more after its prompt: %r" % extra)
