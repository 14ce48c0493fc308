"""pyvornel.board: the Vornel's buttons, colour LED display, buzzer, sensors and pins.

Readings follow slow waveforms over the time since boot, so programs that plot
them draw something; the buttons are pressed from the harness.
"""
import math
import time
import types

COLOURS = ["BLACK", "WHITE", "RED", "LIME", "BLUE", "YELLOW", "CYAN", "MAGENTA", "SILVER", "GRAY", "MAROON",
           "OLIVE", "GREEN", "PURPLE", "TEAL", "NAVY"]
COLOUR_VALUES = [0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xC0C0C0,
                 0x808080, 0x800000, 0x808000, 0x008000, 0x800080, 0x008080, 0x000080]
IMAGES = ["HEART", "HEART_SMALL", "HAPPY", "SMILE", "SAD", "CONFUSED", "ANGRY", "ASLEEP", "SURPRISED", "SILLY",
          "FABULOUS", "MEH", "YES", "NO", "ARROW_N", "ARROW_E", "ARROW_S", "ARROW_W", "SQUARE", "DIAMOND"]
PINS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19, 20]
ANALOG_PINS = (0, 1, 2, 3, 5, 8, 9, 16)
SIZE = 8


class Buttons:
    """Button state shared by the harness (presses) and the board's programs."""

    def __init__(self):
        self.down = {"a": False, "b": False}
        self.presses = {"a": 0, "b": 0}

    def press(self, name):
        self.presses[name] += 1

    def hold(self, name, down):
        self.down[name] = down
        if down:
            self.presses[name] += 1


def board_module(firmware):
    module = types.ModuleType("pyvornel.board")
    started = firmware.booted_at

    def wave(period, low, high, phase=0.0):
        t = time.monotonic() - started
        return low + (high - low) * (0.5 + 0.5 * math.sin(2 * math.pi * t / period + phase))

    class Button:
        def __init__(self, name):
            self.name = name
            self.seen = 0

        def is_pressed(self):
            return firmware.buttons.down[self.name]

        def get_value(self):
            return 0 if self.is_pressed() else 1

        def was_pressed(self):
            count = firmware.buttons.presses[self.name]
            pressed = count > self.seen
            self.seen = count
            return pressed

        def get_presses(self):
            count = firmware.buttons.presses[self.name]
            presses, self.seen = count - self.seen, count
            return presses

    class Image:
        def __init__(self, string=None, color=0xFFFFFF):
            self.color = color
            self.pixels = [[0] * SIZE for _ in range(SIZE)]
            if isinstance(string, str):
                for y, row in enumerate(string.split(":")[:SIZE]):
                    for x, char in enumerate(row[:SIZE]):
                        self.pixels[y][x] = color if char not in "0 " else 0

        def width(self):
            return SIZE

        def height(self):
            return SIZE

        def set_pixel(self, x, y, value):
            self.pixels[y][x] = self.color if value else 0

        def set_pixel_color(self, x, y, color):
            self.pixels[y][x] = color

        def get_pixel(self, x, y):
            return 1 if self.pixels[y][x] else 0

        def get_pixel_color(self, x, y, hex=False):
            color = self.pixels[y][x]
            return "#%06x" % color if hex else color

        def set_base_color(self, color):
            self.color = color

        def _shifted(self, dx, dy):
            image = Image(color=self.color)
            for y in range(SIZE):
                for x in range(SIZE):
                    if 0 <= x - dx < SIZE and 0 <= y - dy < SIZE:
                        image.pixels[y][x] = self.pixels[y - dy][x - dx]
            return image

        def shift_left(self, n):
            return self._shifted(-n, 0)

        def shift_right(self, n):
            return self._shifted(n, 0)

        def shift_up(self, n):
            return self._shifted(0, -n)

        def shift_down(self, n):
            return self._shifted(0, n)

        def copy(self):
            return self._shifted(0, 0)

    for name, value in zip(COLOURS, COLOUR_VALUES):
        setattr(Image, name, value)
    for index, name in enumerate(IMAGES):
        setattr(Image, name, Image(":".join("%08d" % int(bin((index * 37 + row * 11) % 256)[2:])
                                            for row in range(SIZE))))

    class Display:
        def __init__(self):
            self.lit = True
            self.image = Image()

        def on(self):
            self.lit = True

        def off(self):
            self.lit = False

        def is_on(self):
            return self.lit

        def clear(self):
            self.image = Image()

        def get_pixel(self, x, y):
            return self.image.get_pixel_color(x, y)

        def set_pixel(self, x, y, color):
            self.image.set_pixel_color(x, y, color)

        def show(self, x, delay=400, wait=True, loop=False, clear=False, color=None):
            frames = len(x) if isinstance(x, (str, list, tuple)) else 1
            if isinstance(x, Image):
                self.image = x.copy()
            if wait:
                firmware.wait(frames * delay / 1000)
            if clear:
                self.clear()

        def scroll(self, string, delay=150, wait=True, loop=False, color=None):
            if wait:
                firmware.wait((len(str(string)) * 6 + SIZE) * delay / 1000)

    class Buzzer:
        def on(self, sound, duration=-1):
            if duration > 0:
                firmware.wait(duration / 1000)

        def off(self):
            pass

    class Reading:
        def __init__(self, function):
            self.get_value = function

    class Motion:
        def __init__(self, scale, phase):
            self.scale = scale
            self.phase = phase

        def get_x(self):
            return int(wave(4.0, -self.scale, self.scale, self.phase))

        def get_y(self):
            return int(wave(5.0, -self.scale, self.scale, self.phase + 1))

        def get_z(self):
            return int(wave(7.0, -self.scale, self.scale, self.phase + 2))

        def get_values(self):
            return (self.get_x(), self.get_y(), self.get_z())

        def set_fs(self, value):
            pass

        def set_sf(self, value):
            pass

    class Compass(Motion):
        def calibrate(self):
            pass

        def is_calibrated(self):
            return True

        def clear_calibration(self):
            pass

        def heading(self):
            return int(wave(30.0, 0, 359))

    class PinIO:
        def __init__(self, number):
            self.number = number
            self.level = 0
            self.duty = 0

        def write_digital(self, value):
            self.level = 1 if value else 0

        def read_digital(self):
            return self.level

        def write_analog(self, value):
            self.duty = value

        def set_analog_period(self, period, timer=-1):
            pass

        def set_analog_period_microseconds(self, period, timer=-1):
            pass

        def set_analog_hz(self, hz, timer=-1):
            pass

        def status(self):
            return self.level

    class AnalogPin(PinIO):
        def read_analog(self, mv=False):
            value = int(wave(3.0 + self.number, 0, 4095))
            return value * 3300 // 4095 if mv else value

    temperature = Reading(lambda: int(wave(60.0, 1800, 1900)))
    temperature.get_celsius = lambda: round(wave(60.0, 23.0, 26.0), 1)
    module.button_a = Button("a")
    module.button_b = Button("b")
    module.display = Display()
    for name, value in zip(COLOURS, COLOUR_VALUES):
        setattr(module.display, name, value)
    module.Image = Image
    module.buzzer = Buzzer()
    module.temperature = temperature
    module.lightsensor = Reading(lambda: int(wave(10.0, 200, 3800)))
    module.accelerometer = Motion(1000, 0.0)
    module.gyro = Motion(250, 0.5)
    module.compass = Compass(400, 1.0)
    for number in PINS:
        setattr(module, "p%d" % number, (AnalogPin if number in ANALOG_PINS else PinIO)(number))
    return module
