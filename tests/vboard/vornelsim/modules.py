"""The modules a program on the Vornel imports, built for one interpreter session.

Each answers and prints as the board's MicroPython does: os over the board's file
folder, machine with the slot keys in non-volatile storage and UART 0 on the line,
network with the networks in reach, upip with its progress texts, and enough of
pyvornel.board, time and random for programs that print, sleep and plot.
"""
import builtins
import errno
import importlib
import math
import os
import random as host_random
import stat as host_stat
import time as host_time
import types
import weakref

from . import pyvornel
from .mpformat import mp_repr, mp_str, traceback_text

PASSTHROUGH = {
    "math": "math", "cmath": "cmath", "json": "json", "ujson": "json", "struct": "struct",
    "ustruct": "struct", "binascii": "binascii", "ubinascii": "binascii", "collections": "collections",
    "ucollections": "collections", "re": "re", "ure": "re", "errno": "errno", "uerrno": "errno",
    "array": "array", "uarray": "array", "hashlib": "hashlib", "uhashlib": "hashlib", "heapq": "heapq",
    "uheapq": "heapq", "io": "io", "uio": "io",
}
ALIASES = {"uos": "os", "usys": "sys", "utime": "time", "urandom": "random"}
TICKS_PERIOD = 1 << 30
# seconds from 1970 to 2000: the ESP32's clock starts at 2000-01-01 without a time server
EPOCH_2000 = 946684800

STAT_IDLE, STAT_CONNECTING, STAT_GOT_IP = 1000, 1001, 1010
STAT_BEACON_TIMEOUT, STAT_NO_AP_FOUND, STAT_WRONG_PASSWORD = 200, 201, 202


class UName(tuple):
    FIELDS = ("sysname", "nodename", "release", "version", "machine")

    def __getattr__(self, name):
        if name in UName.FIELDS:
            return self[UName.FIELDS.index(name)]
        raise AttributeError(name)

    def __repr__(self):
        return "(" + ", ".join(f"{k}={mp_repr(v)}" for k, v in zip(UName.FIELDS, self)) + ")"


class BoardFile:
    """A file opened on the board: MicroPython's errors and printed form."""

    def __init__(self, host_file, binary, space_check=lambda size: False):
        self._file = host_file
        self._binary = binary
        self._space_check = space_check

    def __repr__(self):
        kind = "FileIO" if self._binary else "TextIOWrapper"
        return "<io.%s %x>" % (kind, 0x3FFE0000 + id(self) % 0x10000)

    def _call(self, name, *args):
        try:
            return getattr(self._file, name)(*args)
        except ValueError:  # a closed file, or one not open for this (io.UnsupportedOperation)
            raise OSError(errno.EBADF) from None

    def read(self, *args):
        return self._call("read", *args)

    def readinto(self, buffer):
        return self._call("readinto", buffer)

    def readline(self, *args):
        return self._call("readline", *args)

    def readlines(self):
        return self._call("readlines")

    def write(self, data):
        if self._binary and isinstance(data, str):
            raise TypeError("object with buffer protocol required")
        if self._space_check(len(data)):
            # the file's bytes count towards the capacity at once
            written = self._call("write", data)
            self._call("flush")
            return written
        return self._call("write", data)

    def seek(self, *args):
        return self._call("seek", *args)

    def tell(self):
        return self._call("tell")

    def flush(self):
        return self._call("flush")

    def close(self):
        self._file.close()

    def __iter__(self):
        return iter(self.readline, b"" if self._binary else "")

    def __del__(self):
        self._file.close()  # MicroPython closes a forgotten file quietly

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Session:
    """One interpreter session: created at every boot and soft reboot."""

    def __init__(self, firmware):
        self.firmware = firmware
        self.state = firmware.state
        self.cwd = "/"
        self.loaded = {}
        self.open_files = weakref.WeakSet()
        self.ssl_warned = False
        self.rng = host_random.Random()
        self.builtins_table = dict(vars(builtins))
        self.builtins_table.update({
            "print": self.print, "input": self.input, "open": self.open, "repr": mp_repr,
            "str": _MicroPythonStr, "__import__": self.import_, "__mp_str__": mp_str, "__mp_repr__": mp_repr,
            "help": self.help,
        })
        self.stdout = _Stdout(firmware)
        self.factories = {
            "sys": self._sys, "os": self._os, "time": self._time, "random": self._random,
            "machine": self._machine, "network": self._network, "upip": self._upip, "mip": self._mip, "gc": self._gc,
            "micropython": self._micropython, "esp": self._esp, "pyvornel": self._pyvornel,
            "pyvornel.board": self._pyvornel_board,
        }

    def new_globals(self, name):
        return {"__name__": name, "__builtins__": self.builtins_table}

    # builtins
    def print(self, *args, sep=" ", end="\n", file=None):
        text = (" " if sep is None else sep).join(mp_str(a) for a in args) + ("\n" if end is None else end)
        if file is None or isinstance(file, _Stdout):
            self.firmware.write_text(text)
        else:
            file.write(text)

    def input(self, prompt=""):
        return self.firmware.input_line(mp_str(prompt))

    def help(self, *args):
        self.firmware.write_text("Welcome to MicroPython on the ESP32!\n\n"
                                 "For online docs please visit http://docs.micropython.org/\n")

    def open(self, path, mode="r", *args, **kwargs):
        if not isinstance(path, str):
            raise TypeError("can't convert %s to str" % type(path).__name__)
        host = self.state.host_path(path, self.cwd)
        if os.path.isdir(host):
            raise OSError(errno.EISDIR)
        binary = "b" in mode
        host_mode = mode if binary else mode.replace("t", "")
        try:
            if binary:
                handle = builtins.open(host, host_mode)
            else:
                handle = builtins.open(host, host_mode, encoding="utf-8", errors="surrogateescape", newline="")
        except OSError as error:
            raise OSError(error.errno) from None
        except ValueError:
            raise ValueError("invalid mode") from None
        board_file = BoardFile(handle, binary, self._space_check(host))
        self.open_files.add(board_file)
        return board_file

    def _space_check(self, host):
        """Raises ENOSPC when writing `size` more bytes would overfill a board with a capacity;
        answers whether the board has one."""
        quirks = self.firmware.quirks

        def check(size):
            if quirks is None or quirks.capacity is None:
                return False
            used = 0
            for folder, _subfolders, names in os.walk(self.state.files):
                used += sum(os.path.getsize(os.path.join(folder, name)) for name in names)
            if used + size > quirks.capacity:
                raise OSError(errno.ENOSPC)
            return True
        return check

    def close_files(self):
        for board_file in list(self.open_files):
            board_file.close()

    def import_(self, name, globals=None, locals=None, fromlist=(), level=0):
        name = ALIASES.get(name, name)
        module = self.module(name)
        for item in fromlist or ():
            if not hasattr(module, item) and item != "*":
                try:
                    self.module(name + "." + item)
                except ImportError:
                    pass  # the caller's from-import reports the missing name
        if fromlist or "." not in name:
            return module
        return self.module(name.split(".")[0])

    def module(self, name):
        name = ALIASES.get(name, name)
        if name in ("upip", "mip") and name not in self.state.installers:
            raise ImportError("no module named '%s'" % name)
        quirks = self.firmware.quirks
        if quirks is not None and PASSTHROUGH.get(name, name) in quirks.missing_modules:
            raise ImportError("no module named '%s'" % name)
        if name in self.loaded:
            return self.loaded[name]
        if name in self.factories:
            module = self.factories[name]()
        elif name in PASSTHROUGH:
            module = importlib.import_module(PASSTHROUGH[name])
        else:
            module = self._from_files(name)
        self.loaded[name] = module
        if "." in name:
            parent, _, child = name.rpartition(".")
            setattr(self.module(parent), child, module)
        return module

    def _from_files(self, name):
        relative = name.replace(".", "/")
        for folder in ("", "/lib"):
            for candidate in (relative + ".py", relative + "/__init__.py"):
                board_path = (folder + "/" + candidate) if folder else candidate
                try:
                    host = self.state.host_path(board_path, self.cwd)
                except OSError:
                    continue
                if os.path.isfile(host):
                    return self._load(name, board_path, host)
        raise ImportError("no module named '%s'" % name)

    def _load(self, name, board_path, host):
        module = types.ModuleType(name)
        module.__dict__.update(self.new_globals(name))
        self.loaded[name] = module
        with builtins.open(host, "rb") as f:
            source = f.read().decode("utf-8", "replace").replace("\r\n", "\n")
        self.firmware.user_files.add(board_path)
        try:
            exec(compile(source, board_path, "exec", dont_inherit=True), module.__dict__)
        except BaseException:
            del self.loaded[name]
            raise
        return module

    # sys
    def _sys(self):
        module = types.ModuleType("sys")
        firmware = self.firmware
        version = firmware_version()
        module.stdout = module.stderr = self.stdout
        module.stdin = _Stdin(firmware)
        module.platform = "esp32"
        module.byteorder = "little"
        module.maxsize = 2147483647
        module.version = "3.4.0; MicroPython v%s on %s" % (version, build_date())
        module.version_info = (3, 4, 0)
        module.implementation = _Implementation(("micropython", tuple(int(p) for p in version.split(".")) + ("",),
                                                 firmware_machine(), 10))
        module.path = ["", ".frozen", "/lib"]
        module.argv = []
        module.modules = self.loaded

        def exit(code=0):
            raise SystemExit(code)

        def print_exception(exc, file=None):
            text = traceback_text(exc, firmware.user_files).replace("\r\n", "\n")
            (file or self.stdout).write(text)

        module.exit = exit
        module.print_exception = print_exception
        return module

    # os
    def _os(self):
        module = types.ModuleType("os")
        state = self.state
        session = self

        def host(path):
            return state.host_path(path, session.cwd)

        def not_root(path):
            if state.board_path(path, session.cwd) == "/":
                raise OSError(errno.EPERM)
            return host(path)

        def checked(action, *paths):
            try:
                return action(*paths)
            except OSError as error:
                raise OSError(error.errno) from None

        def listdir(path="."):
            return sorted(checked(os.listdir, host(path)))

        def ilistdir(path="."):
            for name in listdir(path):
                full = os.path.join(host(path), name)
                yield (name, 0x4000 if os.path.isdir(full) else 0x8000, 0, os.path.getsize(full)
                       if os.path.isfile(full) else 0)

        def stat(path):
            info = checked(os.stat, host(path))
            if host_stat.S_ISDIR(info.st_mode):
                return (0x4000, 0, 0, 0, 0, 0, 0, 0, 0, 0)
            return (0x8000, 0, 0, 0, 0, 0, info.st_size, 0, 0, 0)

        def remove(path):
            target = not_root(path)
            if os.path.isdir(target):
                checked(os.rmdir, target)
            else:
                checked(os.remove, target)

        def rmdir(path):
            target = not_root(path)
            if os.path.isfile(target):
                raise OSError(errno.ENOTDIR)
            checked(os.rmdir, target)

        def mkdir(path):
            checked(os.mkdir, host(path))

        def rename(old, new):
            checked(os.rename, not_root(old), not_root(new))

        def chdir(path):
            target = host(path)
            if not os.path.isdir(target):
                raise OSError(errno.ENOENT)
            session.cwd = state.board_path(path, session.cwd)

        def getcwd():
            return session.cwd

        def size(path):
            return stat(path)[6]

        def statvfs(path):
            quirks = self.firmware.quirks
            capacity = quirks.capacity if quirks is not None else None
            if capacity is None:
                return (4096, 4096, 512, 448, 448, 0, 0, 0, 0, 255)
            # a board with a capacity counts its room in bytes, as its writes do
            used = sum(os.path.getsize(os.path.join(folder, name))
                       for folder, _subfolders, names in os.walk(state.files) for name in names)
            free = max(0, capacity - used)
            return (1, 1, capacity, free, free, 0, 0, 0, 0, 255)

        def uname():
            version = firmware_version()
            return UName(("esp32", "esp32", version, "v%s on %s" % (version, build_date()), firmware_machine()))

        for function in (listdir, ilistdir, stat, remove, rmdir, mkdir, rename, chdir, getcwd, size, statvfs,
                         uname):
            setattr(module, function.__name__, function)
        module.urandom = os.urandom
        module.sep = "/"
        module.sync = lambda: None
        return module

    # time
    def _time(self):
        module = types.ModuleType("time")
        firmware = self.firmware

        def uptime():
            return host_time.monotonic() - firmware.booted_at

        def sleep(seconds):
            firmware.wait(max(0.0, seconds))

        def ticks_diff(end, start):
            return ((end - start + TICKS_PERIOD // 2) & (TICKS_PERIOD - 1)) - TICKS_PERIOD // 2

        def localtime(seconds=None):
            seconds = int(uptime()) if seconds is None else int(seconds)
            t = host_time.gmtime(seconds + EPOCH_2000)
            return (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_wday, t.tm_yday)

        module.sleep = sleep
        module.sleep_ms = lambda ms: sleep(ms / 1000)
        module.sleep_us = lambda us: sleep(us / 1000000)
        module.ticks_ms = lambda: int(uptime() * 1000) % TICKS_PERIOD
        module.ticks_us = lambda: int(uptime() * 1000000) % TICKS_PERIOD
        module.ticks_cpu = module.ticks_us
        module.ticks_add = lambda ticks, delta: (ticks + delta) % TICKS_PERIOD
        module.ticks_diff = ticks_diff
        module.time = lambda: int(uptime())
        module.time_ns = lambda: int(uptime() * 1e9)
        module.localtime = module.gmtime = localtime
        module.mktime = lambda t: int(host_time.mktime(tuple(t[:6]) + (0, 0, 0)) - host_time.timezone) - EPOCH_2000
        return module

    # random
    def _random(self):
        module = types.ModuleType("random")
        rng = self.rng

        def getrandbits(bits):
            if not 1 <= bits <= 32:
                raise ValueError("bits must be 32 or less")
            return rng.getrandbits(bits)

        def randrange(start, stop=None, step=1):
            return rng.randrange(start, stop, step)

        def choice(sequence):
            if not sequence:
                raise IndexError("empty sequence")
            return rng.choice(sequence)

        module.getrandbits = getrandbits
        module.seed = rng.seed
        module.randint = rng.randint
        module.randrange = randrange
        module.choice = choice
        module.random = rng.random
        module.uniform = rng.uniform
        return module

    # machine
    def _machine(self):
        from .firmware import SoftReset
        module = types.ModuleType("machine")
        firmware = self.firmware
        state = self.state

        def reset():
            firmware.hard_reset()

        def soft_reset():
            raise SoftReset()

        def nvs_setint(key, value):
            key = _nvs_key(key)
            if not isinstance(value, int) or isinstance(value, bool):
                raise TypeError("can't convert %s to int" % type(value).__name__)
            state.nvs_set(key, value)

        def nvs_getint(key):
            value = state.nvs_get(_nvs_key(key))
            if value is None:
                raise OSError(-4354, "ESP_ERR_NVS_NOT_FOUND")
            return value

        def freq(hz=None):
            return None if hz is not None else 160000000

        class UART:
            def __init__(self, number, baudrate=115200, **kwargs):
                self.number = number
                self.baudrate = baudrate

            def write(self, data):
                if isinstance(data, str):
                    data = data.encode()
                data = bytes(data)
                if self.number == 0:
                    firmware.write_raw(data)
                return len(data)

            def read(self, count=None):
                return None

            def any(self):
                return 0

            def __repr__(self):
                return "UART(%d, baudrate=%d, bits=8, parity=None, stop=1)" % (self.number, self.baudrate)

        class Pin:
            IN, OUT, OPEN_DRAIN = 1, 3, 7
            PULL_UP, PULL_DOWN = 2, 1
            IRQ_RISING, IRQ_FALLING = 1, 2

            def __init__(self, number, mode=-1, pull=-1, value=None):
                self.number = number
                self.level = 0 if value is None else int(bool(value))

            def value(self, level=None):
                if level is None:
                    return self.level
                self.level = int(bool(level))

            def on(self):
                self.level = 1

            def off(self):
                self.level = 0

            __call__ = value

            def __repr__(self):
                return "Pin(%d)" % self.number

        class ADC:
            def __init__(self, pin, **kwargs):
                self.pin = pin

            def read(self):
                return 1800 + int(200 * math.sin(host_time.monotonic()))

            def read_u16(self):
                return self.read() * 16

        module.reset = reset
        module.soft_reset = soft_reset
        module.reset_cause = lambda: 4
        module.nvs_setint = nvs_setint
        module.nvs_getint = nvs_getint
        module.freq = freq
        module.unique_id = lambda: b"\x24\x0a\xc4\x12\x34\x56"
        module.idle = lambda: firmware.wait(0.001)
        module.disable_irq = lambda: 0
        module.enable_irq = lambda state=0: None
        if firmware.quirks is None or not firmware.quirks.no_uart:
            module.UART = UART
        module.Pin = Pin
        module.ADC = ADC
        module.PWRON_RESET, module.HARD_RESET, module.SOFT_RESET = 1, 2, 5
        return module

    # network
    def _network(self):
        module = types.ModuleType("network")
        wifi = self.firmware.wifi
        module.STA_IF, module.AP_IF = 0, 1
        module.STAT_IDLE, module.STAT_CONNECTING, module.STAT_GOT_IP = STAT_IDLE, STAT_CONNECTING, STAT_GOT_IP
        module.STAT_NO_AP_FOUND, module.STAT_WRONG_PASSWORD = STAT_NO_AP_FOUND, STAT_WRONG_PASSWORD
        module.STAT_BEACON_TIMEOUT = STAT_BEACON_TIMEOUT
        module.AUTH_OPEN, module.AUTH_WEP, module.AUTH_WPA_PSK, module.AUTH_WPA2_PSK = 0, 1, 2, 3

        def wlan(interface=0):
            return wifi.interface(interface)

        module.WLAN = wlan
        return module

    # upip
    def _upip(self):
        module = types.ModuleType("upip")
        session = self

        def install(packages, install_path=None):
            path = install_path or "/lib"
            if not path.endswith("/"):
                path += "/"
            session.print("Installing to: " + path)
            queue = list(packages) if isinstance(packages, list) else [packages]
            name = None
            try:
                for name in queue:
                    session._install_one(name, path)
            except _Fatal as fatal:
                session.print("Error:", fatal.args[0])
                raise SystemExit(1)
            except Exception as error:
                session.print("Error installing '{}': {}, packages may be partially installed".format(
                    name, mp_str(error)))

        module.install = install
        module.debug = False
        return module

    # mip, as MicroPython 1.20 on has it; it knows the packages by their names without "micropython-"
    def _mip(self):
        module = types.ModuleType("mip")
        session = self

        def install(package, index=None, target=None, version=None, mpy=True):
            firmware = session.firmware
            index = index or "https://micropython.org/pi/v2"
            target = (target or "/lib").rstrip("/")
            if not firmware.wifi.interface(0).isconnected():
                raise OSError(-202)  # getaddrinfo without a network
            session.print("Installing %s (%s) from %s to %s" % (package, version or "latest", index, target))
            firmware.wait(firmware.timing.upip_fetch_s)
            known = {(name[len("micropython-"):] if name.startswith("micropython-") else name): entry
                     for name, entry in session.state.packages().items()}
            if package not in known:
                session.print("Package not found: %s/package/6/%s/%s.json" % (index, package, version or "latest"))
                session.print("Package may be partially installed")
                return
            for relative, content in known[package][1].items():
                session.print("Copying: %s/%s" % (target, relative))
                host = session.state.host_path(target + "/" + relative)
                os.makedirs(os.path.dirname(host), exist_ok=True)
                with builtins.open(host, "w") as f:
                    f.write(content)
            session.print("Done")

        module.install = install
        return module

    def _install_one(self, name, path):
        firmware = self.firmware
        if not firmware.wifi.interface(0).isconnected():
            raise _Fatal("Unable to resolve micropython.org (no Internet?)")
        if not self.ssl_warned:
            self.print("Warning: micropython.org SSL certificate is not validated")
            self.ssl_warned = True
        firmware.wait(firmware.timing.upip_fetch_s)
        packages = self.state.packages()
        if name not in packages:
            raise _NotFound("Package not found")
        version, files = packages[name]
        short = name[len("micropython-"):] if name.startswith("micropython-") else name
        self.print("Installing %s %s from https://micropython.org/pi/%s/%s-%s.tar.gz"
                   % (name, version, short, short, version))
        firmware.wait(firmware.timing.upip_fetch_s)
        for relative, content in files.items():
            target = self.state.host_path(path + relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with builtins.open(target, "w") as f:
                f.write(content)

    # small ones
    def _gc(self):
        module = types.ModuleType("gc")
        module.collect = lambda: None
        module.mem_free = lambda: 111168
        module.mem_alloc = lambda: 6848
        module.enable = module.disable = lambda: None
        return module

    def _micropython(self):
        module = types.ModuleType("micropython")
        module.const = lambda value: value
        module.native = module.viper = module.bytecode = lambda function: function
        module.opt_level = lambda level=None: 0 if level is None else None
        module.kbd_intr = lambda char: None
        module.mem_info = lambda *args: self.firmware.write_text(
            "stack: 736 out of 15360\nGC: total: 118016, used: 6848, free: 111168\n")
        module.schedule = lambda function, argument: function(argument)
        return module

    def _esp(self):
        module = types.ModuleType("esp")
        module.osdebug = lambda *args: None
        module.flash_size = lambda: 4194304
        return module

    def _pyvornel(self):
        module = types.ModuleType("pyvornel")
        return module

    def _pyvornel_board(self):
        return pyvornel.board_module(self.firmware)


class _Fatal(Exception):
    pass


class _NotFound(Exception):
    pass


class _Implementation(tuple):
    def __getattr__(self, name):
        fields = ("name", "version", "_machine", "_mpy")
        if name in fields:
            return self[fields.index(name)]
        raise AttributeError(name)

    def __repr__(self):
        return "(name='micropython', version=%s, _machine=%s, _mpy=%d)" % (
            mp_repr(self[1]), mp_repr(self[2]), self[3])


class _StrMeta(type):
    def __instancecheck__(cls, obj):
        return isinstance(obj, builtins.str)

    def __subclasscheck__(cls, sub):
        return issubclass(sub, builtins.str)


class _MicroPythonStr(builtins.str, metaclass=_StrMeta):
    """str() of the board: MicroPython's printed forms; still the type str for isinstance."""

    def __new__(cls, obj="", *args):
        if args:
            return builtins.str(obj, *args)
        return mp_str(obj)


class _Stdout:
    def __init__(self, firmware):
        self.firmware = firmware
        self.buffer = _RawStdout(firmware)

    def write(self, text):
        if isinstance(text, (bytes, bytearray)):
            self.buffer.write(text)
        else:
            self.firmware.write_text(text)
        return len(text)

    def flush(self):
        pass

    def __repr__(self):
        return "<io.TextIOWrapper 1>"


class _RawStdout:
    def __init__(self, firmware):
        self.firmware = firmware

    def write(self, data):
        data = bytes(data)
        quirks = self.firmware.quirks
        if quirks is not None and quirks.crlf_stdout:
            data = data.replace(b"\n", b"\r\n")
        self.firmware.write_raw(data)
        return len(data)


class _Stdin:
    def __init__(self, firmware):
        self.firmware = firmware

    def read(self, count=1):
        return "".join(chr(self.firmware.rx_chr()) for _ in range(count))

    def readline(self):
        chars = []
        while not chars or chars[-1] != "\n":
            char = chr(self.firmware.rx_chr())
            chars.append("\n" if char == "\r" else char)
        return "".join(chars)


def _nvs_key(key):
    if not isinstance(key, str):
        raise TypeError("can't convert %s to str" % type(key).__name__)
    if len(key) > 15:
        raise OSError(-4361, "ESP_ERR_NVS_KEY_TOO_LONG")
    return key


def firmware_version():
    from .firmware import VERSION
    return VERSION


def build_date():
    from .firmware import BUILD_DATE
    return BUILD_DATE


def firmware_machine():
    from .firmware import MACHINE
    return MACHINE


class Wifi:
    """The board's radio: lives across soft reboots, until a reset or the power goes."""

    def __init__(self, firmware):
        self.firmware = firmware
        self.interfaces = {}

    def interface(self, number):
        if number not in self.interfaces:
            self.interfaces[number] = Wlan(self.firmware, number)
        return self.interfaces[number]


class Wlan:
    def __init__(self, firmware, number):
        self.firmware = firmware
        self.number = number
        self.is_active = False
        self.attempt = None  # (ssid, outcome status, when it is known)
        self.connected_to = None
        self.scripted = None  # [queries left, status meanwhile] of a scripted join

    def __repr__(self):
        return "<WLAN>"

    def active(self, is_active=None):
        if is_active is None:
            return self.is_active
        self.is_active = bool(is_active)
        if not self.is_active:
            self.attempt = None
            self.connected_to = None
        return None

    def _networks(self):
        return self.firmware.state.networks()

    def scan(self):
        if not self.is_active:
            raise OSError("STA must be active")
        self.firmware.wait(self.firmware.timing.wifi_scan_s)
        return [(n["ssid"].encode(), bytes.fromhex(n["bssid"]), n["channel"], n["rssi"], n["security"],
                 n["hidden"]) for n in self._networks()]

    def connect(self, ssid=None, key=None, *, bssid=None):
        if isinstance(ssid, (bytes, bytearray)):
            ssid = bytes(ssid).decode("utf-8", "surrogateescape")
        if not self.is_active:
            raise OSError("Wifi Not Started")
        if ssid is not None and len(ssid.encode() if isinstance(ssid, str) else ssid) > 32:
            raise OSError("Wifi SSID Invalid")
        if key is not None and len(key) > 64:
            raise OSError("Wifi Invalid Password")
        timing = self.firmware.timing
        found = [n for n in self._networks() if n["ssid"] == ssid]
        now = host_time.monotonic()
        self.connected_to = None
        if not found:
            self.attempt = (ssid, STAT_NO_AP_FOUND, now + timing.wifi_fail_s)
        elif found[0]["security"] and found[0]["password"] != (key or ""):
            self.attempt = (ssid, STAT_WRONG_PASSWORD, now + timing.wifi_fail_s)
        else:
            self.attempt = (ssid, STAT_GOT_IP, now + timing.wifi_connect_s)
        self.scripted = self.firmware.state.next_join
        self.firmware.state.next_join = None
        if self.scripted is not None:
            queries, before = self.scripted
            self.scripted = [queries, before]
            self.attempt = (self.attempt[0], self.attempt[1], now)

    def disconnect(self):
        self.attempt = None
        self.connected_to = None

    def _scripted_status(self):
        """The status before a scripted join is decided, or None once it is."""
        if self.scripted is None or self.attempt is None:
            return None
        self.scripted[0] -= 1
        if self.scripted[0] > 0:
            return self.scripted[1]
        self.scripted = None
        return None

    def status(self, param=None):
        if param is None:
            before = self._scripted_status()
            if before is not None:
                return before
        return self._status(param)

    def _status(self, param=None):
        if param == "rssi":
            if not self.isconnected():
                raise OSError("STA must be connected")
            return [n for n in self._networks() if n["ssid"] == self.connected_to][0]["rssi"]
        if self.attempt is None:
            return STAT_GOT_IP if self.connected_to else STAT_IDLE
        ssid, outcome, when = self.attempt
        if host_time.monotonic() < when:
            return STAT_CONNECTING
        if outcome == STAT_GOT_IP:
            self.connected_to = ssid
        return outcome

    def isconnected(self):
        before = self._scripted_status()
        connected = before is None and self._status() == STAT_GOT_IP
        if not connected:
            # a waiting loop on the board polls this; keep it from spinning the host's processor
            self.firmware.wait(0.0005)
        return connected

    def ifconfig(self, config=None):
        if config is not None:
            return None
        if self.isconnected():
            return ("192.168.1.42", "255.255.255.0", "192.168.1.1", "192.168.1.1")
        return ("0.0.0.0", "0.0.0.0", "0.0.0.0", "0.0.0.0")

    def config(self, name=None, **kwargs):
        if name == "mac":
            return b"\x24\x0a\xc4\x12\x34\x57"
        if name in ("essid", "ssid"):
            return self.connected_to or ""
        return None
