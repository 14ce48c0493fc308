"""The virtual board answers as MicroPython v1.29 does, byte for byte.

The expected bytes are those recorded from real firmware; only the banner's board
name and build date may differ.
"""
import json
import os
import re
import unittest

from vornelsim import Timing, VirtualBoard
from vornelsim.host import HostPort, settle

BANNER = re.compile(rb"MicroPython v\d+\.\d+\.\d+ on \d{4}-\d{2}-\d{2}; [^\r\n]+ with [^\r\n]+\r\n")
RECORDED_BANNER = b"MicroPython v1.29.0 on 2026-12-15; <board> with <chip>\r\n"
HELP_LINE = b'Type "help()" for more information.\r\n'


def same_board_name(data):
    return BANNER.sub(RECORDED_BANNER, data)


class Transcripts(unittest.TestCase):
    def setUp(self):
        self.board = VirtualBoard(timing=Timing.instant())
        self.addCleanup(self.board.close)
        self.port = HostPort(self.board.power_on())
        self.addCleanup(self.port.close)
        settle(self.port)

    def check(self, steps):
        """Each step: the bytes sent and the bytes that must come back, nothing more."""
        for sent, expected in steps:
            with self.subTest(sent=sent):
                self.port.write(sent)
                received = self.port.read_while(lambda data: expected not in same_board_name(data))
                received += self.port.read_quiet(0.05)  # anything more is a fault
                self.assertEqual(same_board_name(received), expected)

    def test_friendly_repl(self):
        self.check([
            (b"\x03", b"\r\n>>> "),
            (b"print('a')\n", b"print('a')\r\na\r\n>>> "),
            (b"print('b')\r\n", b"print('b')\r\nb\r\n>>> "),
            (b"for i in range(2):\r", b"for i in range(2):\r\n...     "),
            (b"print(i)\r", b"print(i)\r\n...     "),
            (b"\r", b"\r\n...     "),
            (b"\r", b"\r\n... "),
            (b"\r", b"\r\n0\r\n1\r\n>>> "),
            (b"for i in range(2):\r", b"for i in range(2):\r\n...     "),
            (b"print(i)\r", b"print(i)\r\n...     "),
            (b"\x08\x08\x08\x08\r", b"\x08\x08\x08\x08\x1b[K\r\n0\r\n1\r\n>>> "),
            (b"\x02", b"\r\n" + RECORDED_BANNER + HELP_LINE + b">>> "),
            (b"\x04", b"\r\nMPY: soft reboot\r\n" + RECORDED_BANNER + HELP_LINE + b">>> "),
        ])

    def test_raw_repl(self):
        self.check([
            (b"\x01", b"\r\nraw REPL; CTRL-B to exit\r\n>"),
            (b"print('hi')\x04", b"OKhi\r\n\x04\x04>"),
            (b"1/0\x04", b'OK\x04Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                         b"ZeroDivisionError: divide by zero\r\n\x04>"),
            (b"import sys\nsys.stderr.write('e\\n')\x04", b"OKe\r\n\x04\x04>"),
            (b"\x04", b"OK\r\nMPY: soft reboot\r\nraw REPL; CTRL-B to exit\r\n>"),
            (b"while True: pass\x04", b"OK"),
            (b"\x03", b'\x04Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                      b"KeyboardInterrupt: \r\n\x04>"),
            (b"import machine; machine.soft_reset()\x04",
             b"OK\x04\x04MPY: soft reboot\r\nraw REPL; CTRL-B to exit\r\n>"),
            (b"\x05A\x01", b"R\x01\x80\x00\x01"),
            (b"print('pasted')\x04", b"\x04pasted\r\n\x04\x04>"),
            (b"\x05B\x01", b"R\x00>"),
            (b"\x02", b"\r\n" + RECORDED_BANNER + HELP_LINE + b">>> "),
        ])

    def test_raw_paste_grants_a_window_per_128_bytes(self):
        program = b"x = '" + b"a" * 280 + b"'\nprint(len(x))"
        self.check([
            (b"\x01", b"\r\nraw REPL; CTRL-B to exit\r\n>"),
            (b"\x05A\x01", b"R\x01\x80\x00\x01"),
            (program + b"\x04", b"\x01\x01\x04280\r\n\x04\x04>"),
            (b"\x05A\x01", b"R\x01\x80\x00\x01"),
            (b"print(1)\x03", b"\x04\x04KeyboardInterrupt: \r\n\x04>"),
        ])

    def test_ctrl_c_then_ctrl_a_after_a_hard_reset(self):
        self.port.enter_raw()
        self.port.write(b"import machine\nmachine.reset()\x04")
        self.port.read_until(b">>> ")
        self.check([(b"\x03\x01", b"\r\n>>> \r\nraw REPL; CTRL-B to exit\r\n>")])


class PrintedForms(unittest.TestCase):
    def setUp(self):
        self.board = VirtualBoard(timing=Timing.instant())
        self.addCleanup(self.board.close)
        files = self.board.files_dir
        os.rmdir(os.path.join(files, "usr"))
        os.mkdir(os.path.join(files, "lib"))
        os.mkdir(os.path.join(files, "empty"))
        with open(os.path.join(files, "x"), "wb") as f:
            f.write(b"z" * 512)
        with open(os.path.join(self.board.state.folder, "wifi.json"), "w") as f:
            json.dump([{"ssid": "HomeNet", "bssid": "010203040506", "channel": 6, "rssi": -55, "security": 3,
                        "hidden": False, "password": "secret99"}], f)
        self.port = HostPort(self.board.power_on())
        self.addCleanup(self.port.close)
        settle(self.port)
        self.port.enter_raw()

    def run_command(self, text):
        """The output and the error output of one raw-REPL command."""
        answer = self.port.exchange(text.encode() + b"\x04", b"\x04>")
        self.assertTrue(answer.startswith(b"OK") and answer.endswith(b"\x04>"), answer)
        output, _, error = answer[2:-2].partition(b"\x04")
        return output, error

    def test_printed_forms(self):
        cases = [
            ("import os\nprint(os.listdir())", b"['boot.py', 'empty', 'lib', 'x']\r\n"),
            ("import os\nprint(os.listdir('empty'))", b"[]\r\n"),
            ("import os\nprint(os.stat('x'))", b"(32768, 0, 0, 0, 0, 0, 512, 0, 0, 0)\r\n"),
            ("import os\nprint(os.stat('lib')[0])", b"16384\r\n"),
            ("import network\nsta = network.WLAN(network.STA_IF)\nsta.active(True)\nprint(sta.scan())",
             b"[(b'HomeNet', b'\\x01\\x02\\x03\\x04\\x05\\x06', 6, -55, 3, False)]\r\n"),
        ]
        for command, printed in cases:
            with self.subTest(command=command):
                self.assertEqual(self.run_command(command), (printed, b""))

    def test_uname_has_the_shape_of_every_port(self):
        output, error = self.run_command("import os\nprint(os.uname())")
        self.assertEqual(error, b"")
        self.assertRegex(output, rb"^\(sysname='esp32', nodename='esp32', release='\d+\.\d+\.\d+', "
                                 rb"version='v\d+\.\d+\.\d+ on \d{4}-\d{2}-\d{2}', machine='[^']+ with ESP32'\)\r\n$")

    def test_missing_file_is_enoent(self):
        output, error = self.run_command("import os\nos.stat('nothing')")
        self.assertEqual(output, b"")
        self.assertTrue(error.endswith(b"\r\nOSError: [Errno 2] ENOENT\r\n"), error)

    def test_every_byte_survives_a_chunked_write(self):
        content = bytes(range(256)) + b"'\"\\"
        self.assertEqual(self.run_command("f=open('all.bin','wb')"), (b"", b""))
        self.assertEqual(self.run_command("w=f.write"), (b"", b""))
        for start in range(0, len(content), 64):
            self.port.write(b"w(" + chunk_literal(content[start:start + 64]) + b")\x04")
            self.assertEqual(self.port.read_until(b"\x04>"), b"OK\x04\x04>")
        self.assertEqual(self.run_command("f.close()"), (b"", b""))
        with open(os.path.join(self.board.files_dir, "all.bin"), "rb") as f:
            self.assertEqual(f.read(), content)


def chunk_literal(chunk):
    """A bytes literal as the editor writes file chunks."""
    quote = b'"' if b"'" in chunk and b'"' not in chunk else b"'"
    out = bytearray(b"b" + quote)
    for byte in chunk:
        if byte in (0x5C, quote[0]):
            out += b"\\" + bytes([byte])
        elif byte == 0x09:
            out += b"\\t"
        elif byte == 0x0A:
            out += b"\\n"
        elif byte == 0x0D:
            out += b"\\r"
        elif byte < 0x20 or byte >= 0x7F:
            out += b"\\x%02x" % byte
        else:
            out.append(byte)
    return bytes(out + quote)


if __name__ == "__main__":
    unittest.main()
