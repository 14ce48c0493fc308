"""How fast the virtual board and its serial line are.

The line runs at 115200 baud with 8 data bits, no parity and one stop bit: ten bit
times per byte, about 87 microseconds, in each direction. The board adds a short
turnaround before it answers a command, and the waits of a real ESP32 for
reboots, Wi-Fi and downloads.
"""
from dataclasses import dataclass

BAUD = 115200
BITS_PER_BYTE = 10


@dataclass(frozen=True)
class Timing:
    byte_s: float = BITS_PER_BYTE / BAUD  # one byte on the line, each way
    turnaround_s: float = 0.002  # from the end of a command to the board's first answer byte
    soft_reboot_s: float = 0.06  # Ctrl-D or machine.soft_reset() until the REPL is back
    reset_rom_s: float = 0.05  # machine.reset() until the ROM boot text
    reset_boot_s: float = 0.9  # ROM boot text until MicroPython starts
    wifi_scan_s: float = 1.5
    wifi_connect_s: float = 2.0
    wifi_fail_s: float = 3.0  # a wrong password is known after the handshake times out
    upip_fetch_s: float = 0.4  # per download of index data or a package
    reenumerate_s: float = 1.5  # native USB: a reset's unplug until the device is back
    tx_buffer: int = 256  # bytes the board queues before print() blocks on the line

    @classmethod
    def realistic(cls):
        return cls()

    @classmethod
    def instant(cls):
        """No line rate and no waits: for tests of content, not of timing."""
        return cls(byte_s=0.0, turnaround_s=0.0, soft_reboot_s=0.0, reset_rom_s=0.0,
                   reset_boot_s=0.0, wifi_scan_s=0.0, wifi_connect_s=0.0, wifi_fail_s=0.0,
                   upip_fetch_s=0.0, reenumerate_s=0.2, tx_buffer=1 << 20)
