"""What the board keeps across resets and power cycles: its files and its non-volatile keys.

A state folder holds "files" (the board's file system, "/" on the board) and
"nvs.json" (the integers stored with machine.nvs_setint), and optionally
"wifi.json" (the networks in reach) and "packages.json" (what upip can install).
"""
import errno
import json
import os
import posixpath

BOOT_PY = (b"# This file is executed on every boot (including wake-boot from deepsleep)\n"
           b"#import esp\n#esp.osdebug(None)\n#import webrepl\n#webrepl.start()\n")

DEFAULT_NETWORKS = [
    {"ssid": "HomeNet", "bssid": "010203040506", "channel": 6, "rssi": -55, "security": 3,
     "hidden": False, "password": "correct horse"},
    {"ssid": "Cafe Guest", "bssid": "a0b1c2d3e4f5", "channel": 11, "rssi": -71, "security": 0,
     "hidden": False, "password": ""},
]

# name -> (version, {file below /lib: content})
DEFAULT_PACKAGES = {
    "micropython-pyvornel": ("1.0.2", {"pyvornel_extra.py": "VERSION = '1.0.2'\n"}),
    "micropython-vornel-iot": ("0.3.1", {"vornel_iot.py": "def connected():\n    return True\n"}),
    "micropython-umqtt.simple": ("1.3.4", {"umqtt/simple.py": "class MQTTClient:\n    pass\n"}),
    "micropython-pystone_lowmem": ("3.4.2.post4", {"pystone_lowmem.py": "LOOPS = 500\n"}),
}


class BoardState:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.files = os.path.join(self.folder, "files")
        self.nvs_path = os.path.join(self.folder, "nvs.json")
        # The package installers the firmware ships: upip (up to 1.19), mip (1.20 on).
        self.installers = {"upip"}
        # (queries, status): the next join is decided at that query of the station
        # (status() or isconnected()), and status() reports `status` before.
        self.next_join = None
        if not os.path.isdir(self.files):
            os.makedirs(os.path.join(self.files, "usr"))
            with open(os.path.join(self.files, "boot.py"), "wb") as f:
                f.write(BOOT_PY)

    # non-volatile storage
    def nvs(self):
        try:
            with open(self.nvs_path) as f:
                return json.load(f)
        except FileNotFoundError:
            return {}

    def nvs_get(self, key):
        return self.nvs().get(key)

    def nvs_set(self, key, value):
        values = self.nvs()
        values[key] = value
        temporary = self.nvs_path + ".new"
        with open(temporary, "w") as f:
            json.dump(values, f)
        os.replace(temporary, self.nvs_path)

    def networks(self):
        return self._json("wifi.json", DEFAULT_NETWORKS)

    def packages(self):
        listed = self._json("packages.json", None)
        if listed is None:
            return DEFAULT_PACKAGES
        return {name: (entry["version"], entry["files"]) for name, entry in listed.items()}

    def _json(self, name, default):
        try:
            with open(os.path.join(self.folder, name)) as f:
                return json.load(f)
        except FileNotFoundError:
            return default

    # the file system
    def host_path(self, board_path, cwd="/"):
        """The host path of a board path; the board's "/" is the files folder, and ".." stops there."""
        joined = posixpath.normpath(posixpath.join(cwd, board_path))
        parts = [part for part in joined.split("/") if part not in ("", ".", "..")]
        path = os.path.join(self.files, *parts)
        real = os.path.realpath(path)
        if real != os.path.realpath(self.files) and not real.startswith(os.path.realpath(self.files) + os.sep):
            raise OSError(errno.ENOENT)
        return path

    def board_path(self, board_path, cwd="/"):
        normal = posixpath.normpath(posixpath.join(cwd, board_path))
        return "/" + "/".join(part for part in normal.split("/") if part not in ("", ".", ".."))
