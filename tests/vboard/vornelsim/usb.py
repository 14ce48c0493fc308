"""The virtual Vornel as a USB serial device, through Debian's umockdev.

A program run with `env()` (libumockdev-preload and UMOCKDEV_DIR) sees a CDC-ACM
device with vendor 0x20A0, product 0x4269 and a serial number, whose tty node
leads to the board's pty. Only that program is preloaded; this process is not.

Each harness takes a node name of its own (ttyACM0, ttyACM1, ...), claimed with an
abstract socket for as long as it lives, because QSerialPort's lock files
(/var/lock/LCK..ttyACMn) are shared by every process on the machine.
"""
import fcntl
import os
import socket
import struct
import threading
import time

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

from .board import VirtualBoard  # noqa: E402

VENDOR_ID, PRODUCT_ID = 0x20A0, 0x4269
USB_SYSPATH = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1"
INTERFACE_SYSPATH = USB_SYSPATH + "/1-1:1.0"
LOCK_FOLDER = "/var/lock"

TIOCEXCL, TIOCNXCL = 0x540C, 0x540D
FIONREAD = 0x541B  # TIOCINQ: the bytes waiting to be read
TIOCMGET, TIOCMBIS, TIOCMBIC, TIOCMSET = 0x5415, 0x5416, 0x5417, 0x5418
TIOCM_DTR, TIOCM_RTS, TIOCM_CTS, TIOCM_CAR, TIOCM_DSR = 0x002, 0x004, 0x020, 0x040, 0x100

DESCRIPTION = """P: {usb_device}
N: bus/usb/001/002
E: DEVNAME=/dev/bus/usb/001/002
E: DEVTYPE=usb_device
E: DRIVER=usb
E: PRODUCT=20a0/4269/100
E: TYPE=239/2/1
E: BUSNUM=001
E: DEVNUM=002
E: MAJOR=189
E: MINOR=1
E: SUBSYSTEM=usb
E: ID_VENDOR=Ostrel
E: ID_VENDOR_ID=20a0
E: ID_MODEL=Vornel
E: ID_MODEL_ID=4269
E: ID_SERIAL=Ostrel_Vornel_{serial}
E: ID_SERIAL_SHORT={serial}
E: ID_BUS=usb
A: idVendor=20a0
A: idProduct=4269
A: bcdDevice=0100
A: manufacturer=Ostrel
A: product=Vornel
A: serial={serial}
A: busnum=1
A: devnum=2
A: dev=189:1
A: speed=12
L: driver=../../../../../bus/usb/drivers/usb

P: {interface_device}
E: DEVTYPE=usb_interface
E: DRIVER=cdc_acm
E: PRODUCT=20a0/4269/100
E: INTERFACE=2/2/1
E: SUBSYSTEM=usb
A: bInterfaceClass=02
A: bInterfaceSubClass=02
A: bInterfaceProtocol=01
A: bInterfaceNumber=00
L: driver=../../../../../../bus/usb/drivers/cdc_acm

P: {interface_device}/tty/{node}
E: DEVNAME=/dev/{node}
E: MAJOR=166
E: MINOR={minor}
E: SUBSYSTEM=tty
E: ID_BUS=usb
E: ID_VENDOR=Ostrel
E: ID_VENDOR_ENC=Ostrel
E: ID_VENDOR_ID=20a0
E: ID_MODEL=Vornel
E: ID_MODEL_ENC=Vornel
E: ID_MODEL_ID=4269
E: ID_REVISION=0100
E: ID_SERIAL=Ostrel_Vornel_{serial}
E: ID_SERIAL_SHORT={serial}
E: ID_USB_INTERFACES=:020201:0a0000:
E: ID_USB_INTERFACE_NUM=00
E: ID_USB_DRIVER=cdc_acm
E: ID_PATH=pci-0000:00:14.0-usb-0:1:1.0
E: DEVLINKS=/dev/serial/by-id/usb-Ostrel_Vornel_{serial}-if00
A: dev=166:{minor}
L: device=../../../1-1:1.0
"""


# How the board's USB port is built:
#   cdc     a USB CDC port that stays through every reset (the default);
#   bridge  a USB-serial bridge whose DTR and RTS drive the chip's EN and IO0 through the
#           auto-reset circuit; the lines keep what the host last set, as on a system that
#           does not raise them on open;
#   native  the chip's own USB: a reset takes the device away, and it comes back under the
#           same serial number on the other of two node names; output flows only while DTR is set.
VARIANTS = ("cdc", "bridge", "native")


class ModemLines(UMockdev.IoctlBase):
    """Answers the modem-control ioctls of the tty and the bytes-waiting query; without it
    umockdev answers ENOTTY to all."""

    def __init__(self, pty_path, dtr_ignored_on_first_open=False, on_change=None):
        super().__init__()
        self.pty_path = pty_path
        self.bits = TIOCM_CTS | TIOCM_DSR | TIOCM_CAR  # the lines the board drives
        self.dtr_ignored_on_first_open = dtr_ignored_on_first_open
        self.on_change = on_change or (lambda dtr, rts: None)
        self.first_client = None
        self.opens = 0
        self.dtr_changes = []
        self.connect("client-connected", self._connected)
        self.connect("handle-ioctl", self._ioctl)

    def _connected(self, _handler, client):
        self.opens += 1
        if self.first_client is None:
            self.first_client = client

    def _set(self, bits):
        before, self.bits = self.bits, bits
        if (before ^ bits) & TIOCM_DTR:
            self.dtr_changes.append(bool(bits & TIOCM_DTR))
        if (before ^ bits) & (TIOCM_DTR | TIOCM_RTS):
            self.on_change(self.dtr, self.rts)

    def _bytes_waiting(self):
        """What the host has not read yet: the slave's input queue, which every open of it shares."""
        fd = os.open(self.pty_path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        try:
            return struct.unpack("i", fcntl.ioctl(fd, FIONREAD, b"\0" * 4))[0]
        finally:
            os.close(fd)

    def _ioctl(self, _handler, client):
        request = client.get_request()
        if request in (TIOCEXCL, TIOCNXCL):
            client.complete(0, 0)
            return True
        if request == FIONREAD:
            try:
                waiting = self._bytes_waiting()
            except OSError as error:
                client.complete(-1, error.errno)
                return True
            client.get_arg().resolve(0, 4).update(0, struct.pack("i", waiting))
            client.complete(0, 0)
            return True
        if request not in (TIOCMGET, TIOCMBIS, TIOCMBIC, TIOCMSET):
            return False
        data = client.get_arg().resolve(0, 4)
        if request == TIOCMGET:
            data.update(0, struct.pack("i", self.bits))
        elif not (self.dtr_ignored_on_first_open and client == self.first_client):
            (value,) = struct.unpack("i", bytes(data.retrieve()))
            value &= TIOCM_DTR | TIOCM_RTS
            if request == TIOCMBIS:
                self._set(self.bits | value)
            elif request == TIOCMBIC:
                self._set(self.bits & ~value)
            else:
                self._set((self.bits & ~(TIOCM_DTR | TIOCM_RTS)) | value)
        client.complete(0, 0)
        return True

    @property
    def dtr(self):
        return bool(self.bits & TIOCM_DTR)

    @property
    def rts(self):
        return bool(self.bits & TIOCM_RTS)


def _claim_node(preferred=None):
    """A ttyACM number no other harness on this machine uses, held by an abstract socket."""
    numbers = [preferred] if preferred is not None else range(0, 256)
    for number in numbers:
        if lock_owner_alive(f"ttyACM{number}"):
            continue
        claim = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        try:
            claim.bind(f"\0tarn-virtual-vornel-ttyACM{number}")
        except OSError:
            claim.close()
            continue
        return number, claim
    raise RuntimeError("no free ttyACM node name")


def lock_owner_alive(node):
    try:
        with open(os.path.join(LOCK_FOLDER, "LCK.." + node)) as f:
            pid = int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return False
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        return True
    return True


class UsbBoard:
    """The virtual board plugged into a umockdev testbed.

        with UsbBoard() as usb:
            usb.plug()                       # /dev/ttyACMn for programs run with usb.env()
            subprocess.run(cmd, env=usb.env())
            usb.unplug(); usb.plug()
            open(os.path.join(usb.files_dir, "usr/usr3.py")).read()
    """

    def __init__(self, state_dir=None, timing=None, node_number=None, serial="VORNEL0001",
                 dtr_ignored_on_first_open=False, variant="cdc"):
        if variant not in VARIANTS:
            raise ValueError("variant is one of " + ", ".join(VARIANTS))
        self.variant = variant
        self.number, self._claim = _claim_node(node_number)
        # native USB comes back from a reset under the other node name
        self._other = _claim_node() if variant == "native" else None
        self.node = f"ttyACM{self.number}"
        self.serial = serial
        self.dtr_ignored_on_first_open = dtr_ignored_on_first_open
        self.board = VirtualBoard(state_dir, timing)
        self.board.on_unplug_request = self.unplug
        if variant == "native":
            self.board.output_open = lambda: self.modem is not None and self.modem.dtr
            self.board.on_chip_reset = self._reenumerate
        self.testbed = UMockdev.Testbed.new()
        self.root = self.testbed.get_root_dir()
        self.modem = None
        self.lock = threading.RLock()
        self.plugged = False
        self.closed = False
        self.comes_back = True  # native USB: whether the device returns after a reset
        self.resets = 0  # times the host's modem lines held the chip in reset
        self._ptymap = None

    @property
    def port(self):
        return "/dev/" + self.node

    @property
    def files_dir(self):
        return self.board.files_dir

    @property
    def state_dir(self):
        return self.board.state.folder

    def env(self, base=None):
        """The environment of a program that is to see the board."""
        env = dict(os.environ if base is None else base)
        env["UMOCKDEV_DIR"] = self.root
        preload = env.get("LD_PRELOAD", "")
        if "libumockdev-preload" not in preload:
            env["LD_PRELOAD"] = "libumockdev-preload.so.0" + (":" + preload if preload else "")
        return env

    def plug(self):
        """Plug the board in: it powers up and boots. Returns the port path."""
        with self.lock:
            if self.plugged or self.closed:
                return self.port
            self.board.set_strapping(False, False)  # nobody drives the lines yet
            pty_path = self.board.power_on()
            self.testbed.add_from_string(DESCRIPTION.format(
                usb_device=USB_SYSPATH[len("/sys"):], interface_device=INTERFACE_SYSPATH[len("/sys"):],
                node=self.node, minor=self.number,
                serial=self.serial))
            dev_node = os.path.join(self.root, "dev", self.node)
            os.symlink(pty_path, dev_node)
            # umockdev's bookkeeping of the ptys it makes itself, used by its isatty()
            ptymaps = os.path.join(self.root, "dev", ".ptymap")
            os.makedirs(ptymaps, exist_ok=True)
            self._ptymap = os.path.join(ptymaps, pty_path.replace("/", "_"))
            os.symlink(f"166:{self.number}", self._ptymap)
            self.modem = ModemLines(pty_path, self.dtr_ignored_on_first_open, self._lines_changed)
            self.testbed.attach_ioctl(self.port, self.modem)
            self.plugged = True
            return self.port

    def unplug(self):
        """Pull the cable: an open port sees the hang-up, the device leaves the system."""
        with self.lock:
            if not self.plugged:
                return
            self.testbed.detach_ioctl(self.port)
            self.board.power_off()
            os.unlink(self._ptymap)
            # children first: removing the parent leaves the children's class links behind
            for path in (f"{INTERFACE_SYSPATH}/tty/{self.node}", INTERFACE_SYSPATH, USB_SYSPATH):
                self.testbed.remove_device(path)
            dev_node = os.path.join(self.root, "dev", self.node)
            if os.path.lexists(dev_node):
                os.unlink(dev_node)
            self.plugged = False

    def _lines_changed(self, dtr, rts):
        if self.variant != "bridge":
            return
        # the auto-reset circuit: RTS alone pulls EN low, DTR alone pulls IO0 low
        en_low, io0_low = rts and not dtr, dtr and not rts
        if en_low and not self.board.strapping[0]:
            self.resets += 1
        self.board.set_strapping(en_low, io0_low)

    @property
    def boot_mode(self):
        """What the chip does: "run" (MicroPython), "held" (in reset) or "download" (the ROM's
        loader); "off" while unplugged."""
        firmware = self.board.firmware
        if firmware is None:
            return "off"
        return "held" if firmware.held_in_reset else firmware.boot_mode

    def _reenumerate(self):
        """Native USB: the chip's reset takes the device away; it comes back on the other node."""
        def replug():
            self.unplug()
            time.sleep(self.board.timing.reenumerate_s)
            with self.lock:
                if self.closed or not self.comes_back:
                    return
                self.number, self._claim, self._other = self._other[0], self._other[1], (self.number, self._claim)
                self.node = f"ttyACM{self.number}"
                self.plug()
        threading.Thread(target=replug, daemon=True).start()

    def close(self):
        with self.lock:
            self.closed = True
            self.unplug()
            self.board.close()
            self.testbed = None
            self.modem = None
            lock_file = os.path.join(LOCK_FOLDER, "LCK.." + self.node)
            if os.path.exists(lock_file) and not lock_owner_alive(self.node):
                os.unlink(lock_file)
            for number, claim in ((self.number, self._claim), self._other or (None, None)):
                if claim is None:
                    continue
                lock_file = os.path.join(LOCK_FOLDER, "LCK..ttyACM%d" % number)
                if number != self.number and os.path.exists(lock_file) and not lock_owner_alive(f"ttyACM{number}"):
                    os.unlink(lock_file)
                claim.close()
            self._claim = self._other = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
