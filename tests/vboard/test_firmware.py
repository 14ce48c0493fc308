"""The virtual board's firmware beyond the recorded transcripts: slots and resets, the
editor's own byte sequences, the board's modules, the line-rate model and the faults."""
import os
import random
import tempfile
import time
import unittest

from vornelsim import Timing, VirtualBoard
from vornelsim.host import HostPort, settle
from vornelsim.timing import BAUD, BITS_PER_BYTE


class BoardTest(unittest.TestCase):
    timing = Timing.instant()

    def setUp(self):
        self.board = VirtualBoard(timing=self.timing)
        self.addCleanup(self.board.close)
        self.port = self.connect()

    def connect(self):
        port = HostPort(self.board.power_on())
        self.addCleanup(port.close)
        settle(port)
        return port

    def raw(self):
        self.port.enter_raw()

    def run_command(self, text):
        answer = self.port.exchange(text.encode() + b"\x04", b"\x04>")
        self.assertTrue(answer.startswith(b"OK") and answer.endswith(b"\x04>"), answer)
        output, _, error = answer[2:-2].partition(b"\x04")
        return output, error

    def write_board_file(self, path, text):
        full = os.path.join(self.board.files_dir, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


class Slots(BoardTest):
    def reboot(self, then=b""):
        """The editor's restart of the board: interrupt, raw mode, machine.reset(); what the
        board says up to its slot notice and then up to `then`."""
        self.port.write(b"\x03")  # the board takes what follows in turn, after the interrupt
        self.port.write(b"\x01import machine\r\n")
        self.port.write(b"machine.reset()\r\n")
        self.port.write(b"\x04")
        notice = b"Execute last selected script.\r\n"
        return self.port.read_while(lambda data: notice not in data or then not in data.partition(notice)[2])

    def test_reset_runs_the_last_selected_slot(self):
        self.write_board_file("usr/usr3.py", "for i in range(3):\n    print('slot', i)\n")
        self.raw()
        self.assertEqual(self.run_command('import machine\nmachine.nvs_setint("lastSelected", 3)'), (b"", b""))
        booted = self.reboot(then=b">>> ")
        self.assertIn(b"rst:0xc (SW_CPU_RESET)", booted)
        self.assertIn(b"entry 0x400805cc\r\nExecute last selected script.\r\nslot 0\r\nslot 1\r\nslot 2\r\n"
                      b"MicroPython v", booted)

    def test_slot_99_goes_to_the_prompt_and_ctrl_c_stops_a_running_slot(self):
        self.write_board_file("usr/usr5.py", "import time\nprint('looping')\nwhile True:\n    time.sleep(0.01)\n")
        self.board.state.nvs_set("lastSelected", 5)
        running = self.reboot(then=b"looping\r\n")
        self.assertTrue(running.endswith(b"Execute last selected script.\r\nlooping\r\n"), running)
        self.port.write(b"\x03")
        interrupted = self.port.read_until(b">>> ")
        self.assertIn(b'  File "usr/usr5.py", line 4, in <module>\r\nKeyboardInterrupt: \r\nMicroPython v',
                      interrupted)
        self.board.state.nvs_set("lastSelected", 99)
        after = self.reboot(then=b">>> ")
        self.assertTrue(after.endswith(b"Execute last selected script.\r\nMicroPython v1.29.0 on 2026-12-15; "
                                       b"Vornel with ESP32\r\nType \"help()\" for more information.\r\n>>> "))

    def test_main_py_runs_after_every_reboot_in_friendly_mode(self):
        self.write_board_file("main.py", "print('main')\n")
        self.assertEqual(self.port.exchange(b"\x04", b">>> "),
                         b"\r\nMPY: soft reboot\r\nmain\r\nMicroPython v1.29.0 on 2026-12-15; Vornel with ESP32"
                         b"\r\nType \"help()\" for more information.\r\n>>> ")
        self.raw()
        self.assertEqual(self.port.exchange(b"\x04", b"exit\r\n>"),
                         b"OK\r\nMPY: soft reboot\r\nraw REPL; CTRL-B to exit\r\n>")

    def test_no_handler_in_a_program_stops_a_reset(self):
        self.raw()
        self.port.write(b"import machine\nwhile True:\n  try:\n    machine.reset()\n  except:\n    pass\n\x04")
        self.assertIn(b"Execute last selected script.", self.port.read_until(b"Execute last selected script."))

    def test_nvs_survives_power_cycles(self):
        self.raw()
        self.run_command('import machine\nmachine.nvs_setint("lastSelected", 7)')
        self.assertEqual(self.run_command('print(machine.nvs_getint("lastSelected"))'), (b"7\r\n", b""))
        _, error = self.run_command('machine.nvs_getint("nothing")')
        self.assertTrue(error.endswith(b"OSError: (-4354, 'ESP_ERR_NVS_NOT_FOUND')\r\n"), error)
        self.board.power_off()
        self.port = self.connect()
        self.raw()
        self.assertEqual(self.run_command('import machine\nprint(machine.nvs_getint("lastSelected"))'),
                         (b"7\r\n", b""))


class FriendlyRepl(BoardTest):
    def test_values_interrupts_history_and_paste_mode(self):
        steps = [
            (b"1/3\r", b"1/3\r\n0.3333333\r\n>>> "),
            (b"import time\r", b"import time\r\n>>> "),
            (b"\x1b[A", b"import time"),
            (b"\x03", b"\r\n>>> "),
            (b"time.sleep(30)\r", b"time.sleep(30)\r\n"),
            (b"\x03", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1, in <module>\r\n'
                      b"KeyboardInterrupt: \r\n>>> "),
            (b"\x05", b"\r\npaste mode; Ctrl-C to cancel, Ctrl-D to finish\r\n=== "),
            (b"if 1:\r    print(5)\r\x04", b"if 1:\r\n===     print(5)\r\n=== \r\n5\r\n>>> "),
            (b"ab\x1b[D\x1b[DX\r", b"ab\x08\x08Xab\x08\x08\r\n"),
        ]
        for sent, expected in steps:
            with self.subTest(sent=sent):
                self.port.write(sent)
                received = self.port.read_until(expected)
                self.assertTrue(received.startswith(expected), received)


class EditorSequences(BoardTest):
    def test_raw_mode_entry_with_soft_reboot(self):
        self.port.write(b"\x02")
        for _ in range(3):
            self.port.write(b"\r\x03")
        self.port.read_quiet(0.05)
        self.assertTrue(self.port.exchange(b"\r\x01", b"raw REPL; CTRL-B to exit\r\n>")
                        .endswith(b"raw REPL; CTRL-B to exit\r\n>"))
        self.assertEqual(self.port.exchange(b"\x04", b"CTRL-B to exit\r\n>"),
                         b"OK\r\nMPY: soft reboot\r\nraw REPL; CTRL-B to exit\r\n>")

    def test_program_typed_into_raw_mode_runs_and_returns_to_the_prompt(self):
        program = ["def twice(x):", "    return 2 * x", "", "print(twice(21))", "print((1, 2.5))"]
        elements = [b"\x02", b"\r\x03", b"\r\x03", b"\r\x03", b"\r\x01", b'print("\\n")\r']
        elements += [line.encode() + b"\r" for line in program] + [b"\r", b"\x04", b"\x02"]
        for element in elements:
            self.port.write(element)
            time.sleep(0.01)
        received = self.port.read_while(lambda data: b">>> " not in data.partition(b"\x04\x04>")[2])
        self.assertIn(b"OK\r\n\r\n42\r\n(1, 2.5)\r\n\x04\x04>\r\nMicroPython v", received)
        self.assertTrue(received.endswith(b">>> "))

    def test_chunked_file_fetch_goes_through_uart_0(self):
        self.write_board_file("data.txt", "line one\nline two\n")
        self.raw()
        fetch = ["try:\n from microbit import uart as u\nexcept ImportError:\n try:\n  from machine import UART\n"
                 "  u = UART(0, 115200)\n except Exception:\n  try:\n   from sys import stdout as u\n"
                 "  except Exception:\n   raise Exception('Could not find UART module in device.')",
                 "f = open('data.txt', 'rb')", "r = f.read", "result = True",
                 "while result:\n result = r(32)\n if result:\n  u.write(result)\n", "f.close()"]
        outputs = [self.run_command(command) for command in fetch]
        self.assertEqual(outputs[4], (b"line one\nline two\n", b""))
        self.assertTrue(all(error == b"" for _, error in outputs))


class Interrupts(BoardTest):
    def test_a_program_that_catches_ctrl_c_can_be_interrupted_again(self):
        self.raw()
        self.port.write(b"import time\nn = 0\nwhile n < 2:\n  try:\n    print('waiting', n)\n    while True:\n"
                        b"      time.sleep(0.01)\n  except KeyboardInterrupt:\n    n += 1\n    print('caught', n)\n\x04")
        self.assertEqual(self.port.read_until(b"waiting 0\r\n"), b"OKwaiting 0\r\n")
        self.assertEqual(self.port.exchange(b"\x03", b"waiting 1\r\n"), b"caught 1\r\nwaiting 1\r\n")
        self.assertEqual(self.port.exchange(b"\x03", b"\x04>"), b"caught 2\r\n\x04\x04>")


class Modules(BoardTest):
    def setUp(self):
        super().setUp()
        self.raw()

    def test_printed_values_and_errors(self):
        cases = [
            ("print(1/3, 2.0, 1e20, -0.0, 123456789.0)", b"0.3333333 2.0 1e+20 -0.0 1.234568e+08\r\n", b""),
            ("print([0.1, (1,), {'k': b'\\x00'}, set(), None, True])",
             b"[0.1, (1,), {'k': b'\\x00'}, set(), None, True]\r\n", b""),
            ("x = 2/3\nprint(f'{x} {x!r}', str(x), repr('it\\'s'))",
             b"0.6666667 0.6666667 0.6666667 \"it's\"\r\n", b""),
            ("class P:\n  pass\nprint(P())", None, b""),
            ("undefined_name", b"", b"NameError: name 'undefined_name' isn't defined\r\n"),
            ("{}['k']", b"", b"KeyError: k\r\n"),
            ("import nosuchmodule", b"", b"ImportError: no module named 'nosuchmodule'\r\n"),
            ("int('abc')", b"", b"ValueError: invalid syntax for integer with base 10\r\n"),
            ("1 +", b"", b'Traceback (most recent call last):\r\n  File "<stdin>", line 1\r\n'
                         b"SyntaxError: invalid syntax\r\n"),
            ("print((1)", b"", b"SyntaxError: invalid syntax\r\n"),
            ("x = 1\n  y = 2", b"", b'  File "<stdin>", line 2\r\nIndentationError: unexpected indent\r\n'),
        ]
        for command, output, error_tail in cases:
            with self.subTest(command=command):
                out, error = self.run_command(command)
                if output is None:
                    self.assertRegex(out, rb"^<P object at [0-9a-f]{8}>\r\n$")
                else:
                    self.assertEqual(out, output)
                self.assertTrue(error.endswith(error_tail), error)

    def test_os_over_the_board_files(self):
        cases = [
            ("import os\nos.mkdir('d')\nos.chdir('d')\nprint(os.getcwd())", b"/d\r\n", b""),
            ("f = open('n.txt', 'w')\nprint(f.write('abc'))\nf.close()", b"3\r\n", b""),
            ("print(open('/d/n.txt').read(), os.listdir())", b"abc ['n.txt']\r\n", b""),
            ("os.chdir('..')\nos.rmdir('d')", b"", b"OSError: [Errno 39] ENOTEMPTY\r\n"),
            ("os.remove('d/n.txt')\nos.rmdir('d')\nprint(os.listdir())", b"['boot.py', 'usr']\r\n", b""),
            ("os.mkdir('usr')", b"", b"OSError: [Errno 17] EEXIST\r\n"),
            ("os.remove('gone')", b"", b"OSError: [Errno 2] ENOENT\r\n"),
            ("print(open('../../../boot.py').read(9))", b"# This fi\r\n", b""),
            ("os.rmdir('/')", b"", b"OSError: [Errno 1] EPERM\r\n"),
        ]
        for command, output, error_tail in cases:
            with self.subTest(command=command):
                out, error = self.run_command(command)
                self.assertEqual(out, output)
                self.assertTrue(error.endswith(error_tail), error)

    def test_uart_0_writes_raw_bytes_and_print_ends_lines_with_cr_lf(self):
        out, error = self.run_command("import machine, sys\nmachine.UART(0, 115200).write(b'a\\nb')\n"
                                      "sys.stdout.write('c\\n')\nprint('d')")
        self.assertEqual((out, error), (b"a\nbc\r\nd\r\n", b""))

    def test_input_echoes_through_the_line_editor(self):
        self.port.write(b"name = input('who? ')\nprint('hi', name)\x04")
        self.assertEqual(self.port.read_until(b"who? "), b"OKwho? ")
        self.port.write(b"Ada\x08a\r")
        self.assertEqual(self.port.read_until(b"\x04>"), b"Ada\x08\x1b[Ka\r\nhi Ada\r\n\x04\x04>")

    def test_pyvornel_program_prints_sleeps_and_plots(self):
        program = ("from pyvornel import board\nimport time, random\nrandom.seed(1)\n"
                   "for i in range(3):\n"
                   "    print((board.temperature.get_celsius() > 20, board.accelerometer.get_x() <= 1000,"
                   " 0 <= random.randint(0, 9) <= 9))\n"
                   "    time.sleep_ms(10)\n"
                   "board.display.show(board.Image.HEART)\nprint(board.button_a.is_pressed())")
        self.board.buttons.hold("a", True)
        self.assertEqual(self.run_command(program), (b"(True, True, True)\r\n" * 3 + b"True\r\n", b""))

    def test_wifi_scan_connect_and_wrong_password(self):
        self.run_command("import network\nsta = network.WLAN(network.STA_IF)\nsta.active(True)")
        self.assertEqual(self.run_command("sta.connect('HomeNet', 'wrong one')\nimport time\ntime.sleep(0.05)\n"
                                          "print(sta.status(), sta.isconnected())"), (b"202 False\r\n", b""))
        self.assertEqual(self.run_command("sta.connect('HomeNet', 'correct horse')"), (b"", b""))
        self.assertEqual(self.run_command("while not sta.isconnected():\n pass\n"), (b"", b""))
        self.assertEqual(self.run_command("print(sta.ifconfig())"),
                         (b"('192.168.1.42', '255.255.255.0', '192.168.1.1', '192.168.1.1')\r\n", b""))
        self.assertEqual(self.run_command("sta.disconnect()\nprint(sta.isconnected(), sta.ifconfig()[0])"),
                         (b"False 0.0.0.0\r\n", b""))
        _, error = self.run_command("network.WLAN(network.STA_IF).active(False)\nsta.scan()")
        self.assertTrue(error.endswith(b"OSError: STA must be active\r\n"), error)

    def test_upip_progress_and_errors(self):
        out, _ = self.run_command("import upip\nupip.install('micropython-pyvornel')")
        self.assertEqual(out, b"Installing to: /lib/\r\nError: Unable to resolve micropython.org (no Internet?)\r\n")
        self.run_command("import network\nsta = network.WLAN(network.STA_IF)\nsta.active(True)\n"
                         "sta.connect('HomeNet', 'correct horse')\nwhile not sta.isconnected():\n pass\n")
        out, error = self.run_command("upip.install('micropython-pyvornel')")
        self.assertEqual((out, error), (
            b"Installing to: /lib/\r\nWarning: micropython.org SSL certificate is not validated\r\n"
            b"Installing micropython-pyvornel 1.0.2 from "
            b"https://micropython.org/pi/pyvornel/pyvornel-1.0.2.tar.gz\r\n", b""))
        self.assertEqual(self.run_command("import pyvornel_extra\nprint(pyvornel_extra.VERSION)"), (b"1.0.2\r\n", b""))
        out, _ = self.run_command("upip.install('no-such-library')")
        self.assertEqual(out, b"Installing to: /lib/\r\nError installing 'no-such-library': Package not found, "
                              b"packages may be partially installed\r\n")


class LineRate(BoardTest):
    timing = Timing.realistic()

    def test_output_takes_the_line_time_of_its_bytes(self):
        self.raw()
        started = time.monotonic()
        out, _ = self.run_command("print('x' * 2000)")
        elapsed = time.monotonic() - started
        self.assertEqual(len(out), 2002)
        self.assertGreaterEqual(elapsed, 2000 * BITS_PER_BYTE / BAUD)

    def test_a_running_program_is_interrupted_at_once(self):
        self.raw()
        self.assertEqual(self.port.exchange(b"import time\ntime.sleep(30)\x04", b"OK"), b"OK")
        started = time.monotonic()
        answer = self.port.exchange(b"\x03", b"\x04>")
        self.assertTrue(answer.endswith(b"KeyboardInterrupt: \r\n\x04>"), answer)
        self.assertLess(time.monotonic() - started, 15)  # far from the 30 s of the sleep, even on a busy machine


class Faults(BoardTest):
    def setUp(self):
        super().setUp()
        self.raw()

    def test_silent_board_answers_nothing_until_it_speaks_again(self):
        self.board.faults.silent = True
        self.port.write(b"print('lost')\x04")
        self.assertEqual(self.port.read_quiet(0.3), b"")
        self.board.faults.silent = False
        self.assertEqual(self.run_command("print('heard')"), (b"heard\r\n", b""))

    def test_trace_shows_each_paced_write_as_a_burst_even_when_silent(self):
        self.board.trace.start()
        self.board.faults.silent = True
        sent = b""
        for piece in (b"print(", b"'lost')", b"\x04"):
            self.port.write(piece)
            sent += piece
            # the pause between writes counts from the moment the board has the piece
            deadline = time.monotonic() + 30
            while b"".join(self.board.trace.bursts) != sent and time.monotonic() < deadline:
                time.sleep(0.001)
            time.sleep(0.02)
        self.assertEqual(self.board.trace.stop(), [b"print(", b"'lost')", b"\x04"])
        self.assertEqual(self.port.read_quiet(0.1), b"")

    def test_slow_board_answers_late(self):
        self.board.faults.slow_s = 0.3
        started = time.monotonic()
        self.assertEqual(self.run_command("print(1)"), (b"1\r\n", b""))
        self.assertGreaterEqual(time.monotonic() - started, 0.3)

    def test_garbage_and_floods_reach_the_host(self):
        self.board.garbage(b"\xff\x00\xfe")
        self.assertEqual(self.port.read_until(b"\xfe"), b"\xff\x00\xfe")
        self.board.faults.on_pattern("out", b"OK", "flood", 3000)
        self.port.write(b"print(1)\x04")
        received = self.port.read_while(lambda data: b"\x04>" not in data or len(data) < 3000 + len(b"OK1\r\n\x04\x04>"))
        self.assertGreaterEqual(len(received), 3000)
        self.assertIn(b"flood 0123456789", received)

    def test_unplug_mid_transfer(self):
        self.run_command("f = open('big.bin', 'wb')\nw = f.write")
        self.board.faults.on_pattern("in", b"w(b'", "unplug", count=3)
        for _ in range(5):
            self.port.write(b"w(b'" + b"x" * 64 + b"')\x04")
            self.port.read_until(b"\x04>", timeout=1)
            if self.port.hung_up:
                break
        deadline = time.monotonic() + 30
        while not self.port.hung_up and time.monotonic() < deadline:
            self.port.read(0.1)
        self.assertTrue(self.port.hung_up)
        while self.board.powered and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertFalse(self.board.powered)
        with open(os.path.join(self.board.files_dir, "big.bin"), "rb") as f:
            self.assertLess(len(f.read()), 5 * 64)


class Robustness(BoardTest):
    def test_random_bytes_leave_a_working_board(self):
        rng = random.Random(4269)
        for _ in range(20):
            self.port.write(bytes(rng.randrange(256) for _ in range(rng.randrange(1, 200))))
            self.port.read_quiet(0.01)
        self.assertTrue(self.board.firmware.thread.is_alive())
        self.port.write(b"\x03\x03\x02")
        settle(self.port)
        self.raw()
        self.assertEqual(self.run_command("print('alive')"), (b"alive\r\n", b""))


class StateFolder(unittest.TestCase):
    def test_own_temporary_folder_is_removed(self):
        board = VirtualBoard(timing=Timing.instant())
        folder = board.state.folder
        board.power_on()
        board.close()
        self.assertFalse(os.path.exists(folder))

    def test_given_state_folder_is_kept(self):
        with tempfile.TemporaryDirectory() as folder:
            with VirtualBoard(folder, Timing.instant()) as board:
                board.power_on()
            self.assertTrue(os.path.isfile(os.path.join(folder, "files", "boot.py")))


if __name__ == "__main__":
    unittest.main()
