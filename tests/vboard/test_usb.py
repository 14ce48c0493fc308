"""The USB harness: a preloaded program sees the board as a USB serial device; plugging,
unplugging and quitting leave nothing behind."""
import os
import subprocess
import sys
import textwrap
import time
import unittest

from vornelsim import Timing
from vornelsim.usb import LOCK_FOLDER, UsbBoard, lock_owner_alive

HERE = os.path.dirname(os.path.abspath(__file__))
HARNESS = os.path.join(HERE, "vboard")

# Runs under umockdev's preload: reports what the system shows of the node, then talks to it.
CLIENT = textwrap.dedent("""
    import os, select, sys, termios, tty
    node = sys.argv[1]
    if not os.path.exists('/sys/class/tty/' + node):
        print('absent'); sys.exit(0)
    usb = os.path.realpath('/sys/class/tty/%s/device/..' % node)
    print(' '.join(open(os.path.join(usb, name)).read().strip() for name in ('idVendor', 'idProduct', 'serial')))
    fd = os.open('/dev/' + node, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    settings = termios.tcgetattr(fd)
    settings[4] = settings[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, settings)
    data = b''
    for _ in range(100):
        os.write(fd, b'\\x03')
        while select.select([fd], [], [], 0.1)[0]:
            data += os.read(fd, 4096)
        if data.endswith(b'>>> '):
            break
    os.write(fd, b'\\x01')
    while not data.endswith(b'\\r\\n>'):
        data += os.read(fd, 4096)
    os.write(fd, b'print(6 * 7)\\x04')
    answer = b''
    while not answer.endswith(b'\\x04>'):
        answer += os.read(fd, 4096)
    print(repr(answer))
""")


# pyserial, a client this project did not write (Debian's python3-serial): it asks the tty
# for the bytes waiting (FIONREAD) before every read, as mpremote and esptool do.
PYSERIAL_CLIENT = textwrap.dedent("""
    import sys, time, serial
    port = serial.Serial(sys.argv[1], 115200, timeout=0.1)

    def read_until(token, seconds=20):
        data, end = b'', time.monotonic() + seconds
        while token not in data and time.monotonic() < end:
            data += port.read(max(1, port.in_waiting))
        return data

    for _ in range(100):
        port.write(b'\\x03')
        if b'>>> ' in read_until(b'>>> ', 0.3):
            break
    port.write(b'\\r\\x01')
    read_until(b'raw REPL; CTRL-B to exit\\r\\n>')
    port.write(b'print(6 * 7)\\x04')
    print(repr(read_until(b'\\x04>')))
""")

# The auto-reset circuit driven as esptool and careless hosts drive it; prints what the board
# said after each step.
LINES_CLIENT = textwrap.dedent("""
    import fcntl, os, select, struct, sys, termios, time, tty
    TIOCMBIS, TIOCMBIC, TIOCMSET, DTR, RTS = 0x5416, 0x5417, 0x5418, 0x002, 0x004
    fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    settings = termios.tcgetattr(fd)
    settings[4] = settings[5] = termios.B115200
    termios.tcsetattr(fd, termios.TCSANOW, settings)

    def lines(on, off):
        if on:
            fcntl.ioctl(fd, TIOCMBIS, struct.pack('i', on))
        if off:
            fcntl.ioctl(fd, TIOCMBIC, struct.pack('i', off))

    def read_until(token, seconds=20):
        data, end = b'', time.monotonic() + seconds
        while token not in data and time.monotonic() < end:
            if select.select([fd], [], [], 0.05)[0]:
                data += os.read(fd, 4096)
        return data

    def said(token):
        print(token.decode() if token in read_until(token) else 'nothing')

    lines(DTR | RTS, 0)            # both asserted, as a terminal leaves them: runs
    lines(0, DTR)                  # RTS alone: held in reset until RTS drops
    print('holding', flush=True)
    sys.stdin.readline()
    lines(0, RTS)                  # released: a normal boot
    said(b'Execute last selected script.')
    # esptool's reset into the loader (DTR set as RTS drops, in one call here so that a busy
    # machine cannot stretch it beyond the EN pin's delay), then IO0 released
    lines(RTS, 0)
    fcntl.ioctl(fd, TIOCMSET, struct.pack('i', DTR))
    time.sleep(0.1)
    lines(0, DTR)
    said(b'waiting for download')
""")


def run_client(env, node):
    result = subprocess.run([sys.executable, "-c", CLIENT, node], env=env, capture_output=True, text=True,
                            timeout=60)
    return result.stdout.splitlines()


class Harness(unittest.TestCase):
    def test_plug_unplug_replug_as_seen_by_a_preloaded_program(self):
        with UsbBoard(timing=Timing.instant()) as usb:
            usb.plug()
            self.assertEqual(run_client(usb.env(), usb.node), ["20a0 4269 VORNEL0001", "b'OK42\\r\\n\\x04\\x04>'"])
            usb.unplug()
            self.assertEqual(run_client(usb.env(), usb.node), ["absent"])
            usb.plug()
            self.assertEqual(run_client(usb.env(), usb.node)[1], "b'OK42\\r\\n\\x04\\x04>'")

    def test_parallel_harnesses_take_different_nodes(self):
        with UsbBoard(timing=Timing.instant()) as first, UsbBoard(timing=Timing.instant()) as second:
            self.assertNotEqual(first.node, second.node)
            first.plug()
            second.plug()
            self.assertEqual(run_client(second.env(), second.node)[1], "b'OK42\\r\\n\\x04\\x04>'")

    def test_close_removes_testbed_state_and_stale_lock(self):
        usb = UsbBoard(timing=Timing.instant())
        usb.plug()
        lock = os.path.join(LOCK_FOLDER, "LCK.." + usb.node)
        with open(lock, "w") as f:
            f.write("%10d\n" % 2 ** 22)  # above pid_max's default: nobody owns it
        root, state = usb.root, usb.state_dir
        usb.close()
        self.assertFalse(os.path.exists(lock))
        self.assertFalse(os.path.exists(state))
        del usb
        self.assertFalse(os.path.exists(root))


class UsbVariants(unittest.TestCase):
    def test_a_pyserial_client_talks_raw_repl_on_every_variant(self):
        for variant in ("cdc", "bridge", "native"):
            with self.subTest(variant), UsbBoard(timing=Timing.instant(), variant=variant) as usb:
                usb.plug()
                result = subprocess.run(["/usr/bin/python3", "-c", PYSERIAL_CLIENT, usb.port], env=usb.env(),
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.stdout.splitlines(), ["b'OK42\\r\\n\\x04\\x04>'"], result.stderr)
                self.assertEqual(usb.boot_mode, "run")

    def test_the_bridge_resets_the_chip_from_rts_and_starts_the_loader_with_dtr(self):
        with UsbBoard(timing=Timing.instant(), variant="bridge") as usb:
            usb.plug()
            client = subprocess.Popen(["/usr/bin/python3", "-c", LINES_CLIENT, usb.port], env=usb.env(),
                                      stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self.addCleanup(client.wait, 30)
            self.assertEqual(client.stdout.readline(), "holding\n")
            self.assertEqual(usb.boot_mode, "held")
            client.stdin.write("\n")
            client.stdin.flush()
            self.assertEqual(client.communicate(timeout=60)[0].splitlines(),
                             ["Execute last selected script.", "waiting for download"])
            self.assertEqual((usb.resets, usb.boot_mode), (2, "download"))

    def test_native_usb_leaves_at_a_reset_and_comes_back_on_another_node(self):
        with UsbBoard(timing=Timing.instant(), variant="native") as usb:
            first = usb.plug()
            usb.board.press_reset()
            for _ in range(500):
                if usb.plugged and usb.port != first:
                    break
                time.sleep(0.01)
            self.assertNotEqual(usb.port, first)
            self.assertEqual(run_client(usb.env(), os.path.basename(first)), ["absent"])
            result = subprocess.run(["/usr/bin/python3", "-c", PYSERIAL_CLIENT, usb.port], env=usb.env(),
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.stdout.splitlines(), ["b'OK42\\r\\n\\x04\\x04>'"], result.stderr)


class CommandLine(unittest.TestCase):
    def start(self, *options):
        process = subprocess.Popen([HARNESS, "serve", "--no-timing", *options], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True, bufsize=1)
        self.addCleanup(process.wait, 10)
        self.addCleanup(process.stdout.close)
        self.addCleanup(process.stdin.close)
        lines = dict(process.stdout.readline().strip().split(" ", 1) for _ in range(4))
        return process, lines

    @staticmethod
    def ask(process, line):
        process.stdin.write(line + "\n")
        return process.stdout.readline().strip()

    def test_serve_commands_and_clean_quit(self):
        process, lines = self.start()
        node = os.path.basename(lines["plugged"])
        env = dict(os.environ, UMOCKDEV_DIR=lines["root"], LD_PRELOAD="libumockdev-preload.so.0")
        self.assertEqual(run_client(env, node)[0], "20a0 4269 VORNEL0001")
        answers = [self.ask(process, line) for line in
                   ("status", "nvs lastSelected 3", "nvs lastSelected", "unplug", "status", "plug", "garbage \\xff",
                    "on in w(b unplug 2", "slow 0.1", "clear", "press a", "bogus", "quit")]
        self.assertEqual(answers, ["status plugged dtr=0", "ok 3", "ok 3", "unplugged", "status unplugged dtr=0",
                                   "plugged " + lines["plugged"], "ok", "ok", "ok", "ok", "ok",
                                   "error unknown command bogus", "bye"])
        self.assertEqual(process.wait(10), 0)
        for folder in (lines["root"], lines["state"]):
            self.assertFalse(os.path.exists(folder), folder)
        # A harness running in parallel may already have taken the node name again;
        # a lock file left behind is one whose owner is gone.
        self.assertFalse(os.path.exists(os.path.join(LOCK_FOLDER, "LCK.." + node))
                         and not lock_owner_alive(node))

    def test_run_passes_the_program_its_board_and_returns_its_status(self):
        result = subprocess.run(
            [HARNESS, "run", "--no-timing", "--",
             sys.executable, "-c", "import os, sys; sys.exit(3 if os.listdir('/sys/class/tty') else 1)"],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 3, result.stderr)
        self.assertIn("plugged /dev/ttyACM", result.stdout)


if __name__ == "__main__":
    unittest.main()
