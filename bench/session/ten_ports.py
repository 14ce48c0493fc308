#!/usr/bin/python3
"""Runs a program with ten USB serial ports plugged in, through umockdev.

    bench/session/ten_ports.py build/bin/bench_session

The ports are only listed, never opened: nine common USB serial bridges and
one Vornel.
"""
import os
import subprocess
import sys

import gi

gi.require_version("UMockdev", "1.0")
from gi.repository import UMockdev  # noqa: E402

BRIDGES = [  # vendor, product, driver, node prefix, maker, model
    ("0403", "6001", "ftdi_sio", "ttyUSB", "FTDI", "FT232R_USB_UART"),
    ("10c4", "ea60", "cp210x", "ttyUSB", "Silicon_Labs", "CP2102_USB_to_UART_Bridge_Controller"),
    ("1a86", "7523", "ch341", "ttyUSB", "QinHeng", "USB_Serial"),
    ("067b", "2303", "pl2303", "ttyUSB", "Prolific", "USB-Serial_Controller"),
    ("2341", "0043", "cdc_acm", "ttyACM", "Arduino", "Uno"),
    ("0d28", "0204", "cdc_acm", "ttyACM", "ARM", "DAPLink_CMSIS-DAP"),
    ("239a", "8019", "cdc_acm", "ttyACM", "Adafruit", "CircuitPlayground_Express"),
    ("0403", "6015", "ftdi_sio", "ttyUSB", "FTDI", "FT231X_USB_UART"),
    ("10c4", "ea60", "cp210x", "ttyUSB", "Silicon_Labs", "CP2104_USB_to_UART_Bridge_Controller"),
    ("20a0", "4269", "cdc_acm", "ttyACM", "Ostrel", "Vornel"),
]


def description(port, vendor, product, driver, prefix, maker, model, number):
    usb = f"/devices/pci0000:00/0000:00:14.0/usb1/1-{port}"
    interface = f"{usb}/1-{port}:1.0"
    node = f"{prefix}{number}"
    serial = f"BENCH{port:04d}"
    major = 166 if prefix == "ttyACM" else 188
    return f"""P: {usb}
E: DEVTYPE=usb_device
E: DRIVER=usb
E: PRODUCT={int(vendor, 16):x}/{int(product, 16):x}/100
E: SUBSYSTEM=usb
A: idVendor={vendor}
A: idProduct={product}
A: manufacturer={maker}
A: product={model}
A: serial={serial}
L: driver=../../../../../bus/usb/drivers/usb

P: {interface}
E: DEVTYPE=usb_interface
E: DRIVER={driver}
E: SUBSYSTEM=usb
L: driver=../../../../../../bus/usb/drivers/{driver}

P: {interface}/tty/{node}
E: DEVNAME=/dev/{node}
E: MAJOR={major}
E: MINOR={number}
E: SUBSYSTEM=tty
E: ID_BUS=usb
E: ID_VENDOR={maker}
E: ID_VENDOR_ID={vendor}
E: ID_MODEL={model}
E: ID_MODEL_ID={product}
E: ID_SERIAL={maker}_{model}_{serial}
E: ID_SERIAL_SHORT={serial}
E: ID_USB_DRIVER={driver}
A: dev={major}:{number}
L: device=../../../1-{port}:1.0
"""


def main():
    testbed = UMockdev.Testbed.new()
    numbers = {}
    for port, bridge in enumerate(BRIDGES, start=1):
        prefix = bridge[3]
        numbers[prefix] = numbers.get(prefix, -1) + 1
        testbed.add_from_string(description(port, *bridge, numbers[prefix]))
    env = dict(os.environ, UMOCKDEV_DIR=testbed.get_root_dir(),
               LD_PRELOAD="libumockdev-preload.so.0")
    return subprocess.run(sys.argv[1:], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
