"""Command line of the USB harness: `serve` for tests that drive it over stdin and stdout,
`run` to start a program with the board plugged in.

Every command read on stdin is answered by one line on stdout.
"""
import argparse
import ast
import signal
import subprocess
import sys
import threading

from .timing import Timing

HELP = """commands (one per line; each is answered by one line):
  plug [SERIAL]             plug the board in (as SERIAL)  -> plugged /dev/ttyACMn
  unplug                    pull the cable                 -> unplugged
  replug                    unplug, then plug              -> plugged /dev/ttyACMn
  reset [download]          press the reset button (with BOOT held: the ROM's loader) -> ok
  comeback on|off           native USB: the device returns after a reset, or never -> ok
  timing on|off             the line-rate model and the board's waits -> ok
  silent on|off             the board neither hears nor answers -> ok
  slow SECONDS              extra delay before each answer -> ok
  garbage BYTES             put bytes on the line now (Python escapes: \\xff\\x00) -> ok
  flood COUNT               a burst of COUNT bytes, faster than the line -> ok
  on in|out PATTERN ACTION [ARGUMENT] [COUNT]
                            when PATTERN has passed COUNT times (host to board: in) do ACTION:
                            unplug, silent, garbage BYTES, flood COUNT,
                            pause SECONDS (out only) -> ok
  uart on|off               machine.UART there or missing  -> ok
  stdout crlf|raw           stdout turns LF into CR LF for bytes too, or not -> ok
  rawpaste on|off           raw-paste mode accepted (R\\x01) or refused (R\\x00) -> ok
  capacity BYTES|none       the file system holds at most BYTES (ENOSPC beyond) -> ok
  module on|off NAME        the firmware has the module NAME (binascii, hashlib, ...) or not -> ok
  firmware vornel|stock     the Vornel's firmware, or stock MicroPython: no slot notice, no slots -> ok
  clear                     switch every fault and variant off -> ok
  trace on                  record what the host sends     -> ok
  trace off                 stop; the bursts (gaps of 4 ms or more between them), in hex
                                                           -> trace [HEX HEX ...]
  press a|b / release a|b   hold or let go a button        -> ok
  nvs KEY [VALUE]           read or set a non-volatile integer -> ok [VALUE]
  wifi join QUERIES [STATUS] the next join is decided at the QUERIES-th call of the station's
                            status() or isconnected(); status() gives STATUS before (1001) -> ok
  installers NAME,...|none  the package installers the firmware ships (upip, mip) -> ok
  status                    -> status plugged|unplugged dtr=0|1
  lines                     -> lines dtr=0|1 rts=0|1 resets=N boot=run|held|download|off port=PATH
                            (resets: times the bridge's lines held the chip in reset)
  quit                      -> bye; the harness ends (run: after ending the program),
                            leaving no process, device, lock file or temporary folder"""


def unescape(text):
    return ast.literal_eval("b'" + text.replace("'", "\\'") + "'")


def main(argv=None):
    parser = argparse.ArgumentParser(prog="vboard", usage="vboard serve|run [options] [-- PROGRAM ARGS...]",
                                     description=__doc__, epilog=HELP,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=["serve", "run"])
    parser.add_argument("--state", help="state folder (files, nvs.json); a temporary one by default")
    parser.add_argument("--node", type=int, help="ttyACM number; a free one by default")
    parser.add_argument("--serial", default="VORNEL0001", help="USB serial number")
    parser.add_argument("--no-timing", action="store_true", help="no line rate, no waits")
    parser.add_argument("--no-plug", action="store_true", help="start unplugged")
    parser.add_argument("--dtr-ignored-on-first-open", action="store_true",
                        help="the first opener's DTR requests do not stick")
    parser.add_argument("--usb", choices=["cdc", "bridge", "native"], default="cdc",
                        help="cdc: a port that stays through resets; bridge: a USB-serial bridge "
                             "with the auto-reset circuit (DTR, RTS to EN, IO0); native: the chip's "
                             "own USB, which a reset takes away and brings back on another node")
    argv = list(sys.argv[1:] if argv is None else argv)
    program = argv[argv.index("--") + 1:] if "--" in argv else []
    args = parser.parse_args(argv[:argv.index("--")] if "--" in argv else argv)

    from .usb import UsbBoard
    # a polite kill still removes the device, the folders and the node's claim
    for number in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, lambda received, _frame: sys.exit(128 + received))
    timing = Timing.instant() if args.no_timing else Timing.realistic()
    usb = UsbBoard(args.state, timing, args.node, args.serial, args.dtr_ignored_on_first_open, args.usb)
    out_lock = threading.Lock()

    def say(text):
        with out_lock:
            sys.stdout.write(text + "\n")
            sys.stdout.flush()

    try:
        say("root " + usb.root)
        say("state " + usb.state_dir)
        say("files " + usb.files_dir)
        if not args.no_plug:
            say("plugged " + usb.plug())
        if args.mode == "serve":
            for line in sys.stdin:
                answer = command(usb, line.strip())
                if answer is None:
                    say("bye")
                    break
                say(answer)
            return 0
        if not program:
            parser.error("run needs a program after --")
        child = subprocess.Popen(program, env=usb.env(), stdin=subprocess.DEVNULL)
        quit_asked = threading.Event()
        threading.Thread(target=_commands_while_running, args=(usb, say, child, quit_asked), daemon=True).start()
        status = child.wait()
        if quit_asked.is_set():
            return 0
        return 128 - status if status < 0 else status
    finally:
        usb.close()


def _commands_while_running(usb, say, child, quit_asked):
    for line in sys.stdin:
        answer = command(usb, line.strip())
        if answer is None:
            say("bye")
            quit_asked.set()
            child.terminate()
            return
        say(answer)


def command(usb, line):
    """Carries out one command line; the answer, or None for quit."""
    words = line.split()
    if not words:
        return "error empty command"
    name, rest = words[0], words[1:]
    board = usb.board
    try:
        if name == "quit":
            return None
        if name == "plug":
            if rest:
                usb.serial = rest[0]
            return "plugged " + usb.plug()
        if name == "unplug":
            usb.unplug()
            return "unplugged"
        if name == "replug":
            usb.unplug()
            return "plugged " + usb.plug()
        if name == "reset":
            board.press_reset(rest == ["download"])
        elif name == "comeback":
            usb.comes_back = rest[0] == "on"
        elif name == "timing":
            board.set_timing(Timing.realistic() if rest[0] == "on" else Timing.instant())
        elif name == "silent":
            board.faults.silent = rest[0] == "on"
        elif name == "slow":
            board.faults.slow_s = float(rest[0])
        elif name == "garbage":
            board.garbage(unescape(rest[0]))
        elif name == "flood":
            board.flood(int(rest[0]))
        elif name == "on":
            direction, pattern, action = rest[0], unescape(rest[1]), rest[2]
            extra = rest[3:]
            argument = None
            if action == "garbage":
                argument = unescape(extra.pop(0))
            elif action == "flood":
                argument = int(extra.pop(0))
            elif action == "pause":
                argument = float(extra.pop(0))
            count = int(extra[0]) if extra else 1
            board.faults.on_pattern(direction, pattern, action, argument, count)
        elif name == "trace":
            if rest[0] == "on":
                board.trace.start()
            elif rest[0] == "off":
                return " ".join(["trace"] + [burst.hex() for burst in board.trace.stop()])
            else:
                return "error trace on|off"
        elif name == "uart":
            board.faults.no_uart = rest[0] == "off"
        elif name == "stdout":
            board.faults.crlf_stdout = rest[0] == "crlf"
        elif name == "rawpaste":
            board.faults.no_raw_paste = rest[0] == "off"
        elif name == "capacity":
            board.faults.capacity = None if rest[0] == "none" else int(rest[0])
        elif name == "module":
            if rest[0] == "off":
                board.faults.missing_modules.add(rest[1])
            else:
                board.faults.missing_modules.discard(rest[1])
        elif name == "firmware":
            if rest[0] not in ("vornel", "stock"):
                return "error firmware vornel|stock"
            board.faults.stock = rest[0] == "stock"
        elif name == "clear":
            board.faults.clear()
        elif name in ("press", "release"):
            board.buttons.hold(rest[0], name == "press")
        elif name == "nvs":
            if len(rest) > 1:
                board.state.nvs_set(rest[0], int(rest[1]))
            value = board.state.nvs_get(rest[0])
            return "ok" if value is None else "ok %d" % value
        elif name == "wifi" and rest[0] == "join":
            board.state.next_join = (int(rest[1]), int(rest[2]) if len(rest) > 2 else 1001)
        elif name == "installers":
            chosen = set() if rest[0] == "none" else set(rest[0].split(","))
            if not chosen <= {"upip", "mip"}:
                return "error installers upip,mip|none"
            board.state.installers = chosen
        elif name == "lines":
            modem = usb.modem
            return "lines dtr=%d rts=%d resets=%d boot=%s port=%s" % (
                int(modem.dtr) if modem else 0, int(modem.rts) if modem else 0, usb.resets, usb.boot_mode,
                usb.port if usb.plugged else "-")
        elif name == "status":
            dtr = int(usb.modem.dtr) if usb.modem is not None else 0
            return "status %s dtr=%d" % ("plugged" if usb.plugged else "unplugged", dtr)
        else:
            return "error unknown command " + name
    except (IndexError, ValueError, SyntaxError) as error:
        return "error " + (str(error) or "missing argument")
    return "ok"


if __name__ == "__main__":
    sys.exit(main())
