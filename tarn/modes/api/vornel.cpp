/*
 * Holds the constant table of completion and call-tip entries for programs that run on the board:
 * its own pyvornel library, the pyskerry parts of the robot kit, and the MicroPython modules such
 * as machine, time, network and math. Rows have the same form as those of the shared table and
 * take the same path, through append_api_texts and api_text, which joins head and translated
 * documentation. Heads carry the full module path, and methods of a class are listed under the
 * class name, as in pyskerry.parts.DCMotor.cw(). Constants such as colours, built-in images and
 * pin modes have a null documentation, for which api_text returns the head alone.
 */
#include "modes/api/vornel.h"

#include "i18n.h"

namespace tarn {

// The size must agree with the header and with the rows: a surplus row fails to compile, a
// shortfall leaves entries with null heads that become empty completions. Pins are spelled out one
// by one, since each documentation names its pin and is a string of its own to translate; a change
// of wording has to be repeated for p0 to p16, p19 and p20. The pin groups are not identical:
// read_analog is listed just for p0 to p3, p5, p8, p9 and p16. As an example, "machine.Pin.OUT"
// with nullptr yields that name alone, while "machine.reset() " yields the head, a line feed and
// its translated text.
const std::array<ApiEntry, 404> VORNEL_APIS = {{
    // The board's own library.
    {"pyvornel.board.button_a.is_pressed() ",
     N_("If button A is pressed down, is_pressed() is True, else False.")},
    {"pyvornel.board.button_a.was_pressed() ",
     N_("Returns True if button A has been pressed since the last time\n"
        "was_pressed() or get_presses() was called, else False.")},
    {"pyvornel.board.button_a.get_presses() ",
     N_("Returns how many times button A has been pressed since the last\n"
        "call of get_presses() or was_pressed(), and starts counting again from 0.")},
    {"pyvornel.board.button_a.get_value() ",
     N_("Returns the raw input of button A: 0 while it is pressed down,\n"
        "1 while it is released.")},
    {"pyvornel.board.button_b.is_pressed() ",
     N_("If button B is pressed down, is_pressed() is True, else False.")},
    {"pyvornel.board.button_b.was_pressed() ",
     N_("Returns True if button B has been pressed since the last time\n"
        "was_pressed() or get_presses() was called, else False.")},
    {"pyvornel.board.button_b.get_presses() ",
     N_("Returns how many times button B has been pressed since the last\n"
        "call of get_presses() or was_pressed(), and starts counting again from 0.")},
    {"pyvornel.board.button_b.get_value() ",
     N_("Returns the raw input of button B: 0 while it is pressed down,\n"
        "1 while it is released.")},
    {"pyvornel.board.display.get_pixel(x, y)",
     N_("Returns the colour of the LED at column x and row y of the display.\n"
        "x and y count from 0, starting at the top left corner.")},
    {"pyvornel.board.display.set_pixel(x, y, color)",
     N_("Lights the LED at column x and row y of the display in the given colour,\n"
        "for example pyvornel.board.display.RED.\n"
        "x and y count from 0, starting at the top left corner.")},
    {"pyvornel.board.display.clear()", N_("Turns every LED of the display off.")},
    {"pyvornel.board.display.show(x, delay=400, wait=True, loop=False, clear=False, color=None)",
     N_("Shows x on the display: an Image, a number, a string or a list of images.\n"
        "Strings, numbers and lists are shown one character or image at a time,\n"
        "each for 'delay' milliseconds.\n"
        "wait=False lets your program carry on while the display is changing;\n"
        "loop=True repeats for ever; clear=True clears the display at the end.\n"
        "'color' sets the colour of characters, for example display.GREEN.")},
    {"pyvornel.board.display.scroll(string, delay=150, wait=True, loop=False, color=None)",
     N_("Scrolls 'string' across the display from right to left.\n"
        "'delay' is the time in milliseconds between each step: smaller is faster.\n"
        "wait=False lets your program carry on while the text scrolls;\n"
        "loop=True repeats for ever; 'color' sets the colour of the text.")},
    {"pyvornel.board.display.on()", N_("Turn on the display.")},
    {"pyvornel.board.display.off()", N_("Turn off the display. Use on() to turn it back on.")},
    {"pyvornel.board.display.is_on()", N_("Returns True if the display is turned on, else False.")},
    {"pyvornel.board.display.BLACK", nullptr},
    {"pyvornel.board.display.WHITE", nullptr},
    {"pyvornel.board.display.RED", nullptr},
    {"pyvornel.board.display.LIME", nullptr},
    {"pyvornel.board.display.BLUE", nullptr},
    {"pyvornel.board.display.YELLOW", nullptr},
    {"pyvornel.board.display.CYAN", nullptr},
    {"pyvornel.board.display.MAGENTA", nullptr},
    {"pyvornel.board.display.SILVER", nullptr},
    {"pyvornel.board.display.GRAY", nullptr},
    {"pyvornel.board.display.MAROON", nullptr},
    {"pyvornel.board.display.OLIVE", nullptr},
    {"pyvornel.board.display.GREEN", nullptr},
    {"pyvornel.board.display.PURPLE", nullptr},
    {"pyvornel.board.display.TEAL", nullptr},
    {"pyvornel.board.display.NAVY", nullptr},
    {"pyvornel.board.Image(string, color) ",
     N_("Creates a new picture for the display.\n"
        "'string' describes the LEDs row by row, with a colon between rows:\n"
        "'0' is off and any other digit lights the LED, for example '01010:11111:...'.\n"
        "'color' is the colour of the lit LEDs, for example Image.RED.")},
    {"pyvornel.board.Image.width() ", N_("Returns the number of columns of the image.")},
    {"pyvornel.board.Image.height() ", N_("Returns the number of rows of the image.")},
    {"pyvornel.board.Image.set_pixel(x, y, value) ",
     N_("Turns the LED at column x and row y of the image on (value 1)\n"
        "or off (value 0). x and y count from 0 at the top left corner.")},
    {"pyvornel.board.Image.set_pixel_color(x, y, color) ",
     N_("Sets the colour of the LED at column x and row y of the image,\n"
        "for example Image.BLUE. x and y count from 0 at the top left corner.")},
    {"pyvornel.board.Image.get_pixel(x, y) ",
     N_("Returns 1 if the LED at column x and row y of the image is on, else 0.")},
    {"pyvornel.board.Image.get_pixel_color(x, y, hex=False) ",
     N_("Returns the colour of the LED at column x and row y of the image.\n"
        "With hex=True the colour is given as text such as '#ff0000'.")},
    {"pyvornel.board.Image.set_base_color(color) ",
     N_("Sets the colour used for the LEDs that are turned on,\n"
        "for example Image.YELLOW.")},
    {"pyvornel.board.Image.shift_left(n) ",
     N_("Returns a new image with the picture moved left by n LEDs.\n"
        "The LEDs that move in from the edge are off.")},
    {"pyvornel.board.Image.shift_right(n) ",
     N_("Returns a new image with the picture moved right by n LEDs.\n"
        "The LEDs that move in from the edge are off.")},
    {"pyvornel.board.Image.shift_up(n) ",
     N_("Returns a new image with the picture moved up by n LEDs.\n"
        "The LEDs that move in from the edge are off.")},
    {"pyvornel.board.Image.shift_down(n) ",
     N_("Returns a new image with the picture moved down by n LEDs.\n"
        "The LEDs that move in from the edge are off.")},
    {"pyvornel.board.Image.copy() ", N_("Returns an exact copy of the image.")},
    {"pyvornel.board.Image.HEART", nullptr},
    {"pyvornel.board.Image.HEART_SMALL", nullptr},
    {"pyvornel.board.Image.HAPPY", nullptr},
    {"pyvornel.board.Image.SMILE", nullptr},
    {"pyvornel.board.Image.SAD", nullptr},
    {"pyvornel.board.Image.CONFUSED", nullptr},
    {"pyvornel.board.Image.ANGRY", nullptr},
    {"pyvornel.board.Image.ASLEEP", nullptr},
    {"pyvornel.board.Image.SURPRISED", nullptr},
    {"pyvornel.board.Image.SILLY", nullptr},
    {"pyvornel.board.Image.FABULOUS", nullptr},
    {"pyvornel.board.Image.MEH", nullptr},
    {"pyvornel.board.Image.YES", nullptr},
    {"pyvornel.board.Image.NO", nullptr},
    {"pyvornel.board.Image.CLOCK12", nullptr},
    {"pyvornel.board.Image.CLOCK11", nullptr},
    {"pyvornel.board.Image.CLOCK10", nullptr},
    {"pyvornel.board.Image.CLOCK9", nullptr},
    {"pyvornel.board.Image.CLOCK8", nullptr},
    {"pyvornel.board.Image.CLOCK7", nullptr},
    {"pyvornel.board.Image.CLOCK6", nullptr},
    {"pyvornel.board.Image.CLOCK5", nullptr},
    {"pyvornel.board.Image.CLOCK4", nullptr},
    {"pyvornel.board.Image.CLOCK3", nullptr},
    {"pyvornel.board.Image.CLOCK2", nullptr},
    {"pyvornel.board.Image.CLOCK1", nullptr},
    {"pyvornel.board.Image.ARROW_N", nullptr},
    {"pyvornel.board.Image.ARROW_NE", nullptr},
    {"pyvornel.board.Image.ARROW_E", nullptr},
    {"pyvornel.board.Image.ARROW_SE", nullptr},
    {"pyvornel.board.Image.ARROW_S", nullptr},
    {"pyvornel.board.Image.ARROW_SW", nullptr},
    {"pyvornel.board.Image.ARROW_W", nullptr},
    {"pyvornel.board.Image.ARROW_NW", nullptr},
    {"pyvornel.board.Image.TRIANGLE", nullptr},
    {"pyvornel.board.Image.TRIANGLE_LEFT", nullptr},
    {"pyvornel.board.Image.CHESSBOARD", nullptr},
    {"pyvornel.board.Image.DIAMOND", nullptr},
    {"pyvornel.board.Image.DIAMOND_SMALL", nullptr},
    {"pyvornel.board.Image.SQUARE", nullptr},
    {"pyvornel.board.Image.SQUARE_SMALL", nullptr},
    {"pyvornel.board.Image.RABBIT", nullptr},
    {"pyvornel.board.Image.COW", nullptr},
    {"pyvornel.board.Image.MUSIC_CROTCHET", nullptr},
    {"pyvornel.board.Image.MUSIC_QUAVER", nullptr},
    {"pyvornel.board.Image.MUSIC_QUAVERS", nullptr},
    {"pyvornel.board.Image.PITCHFORK", nullptr},
    {"pyvornel.board.Image.XMAS", nullptr},
    {"pyvornel.board.Image.PACMAN", nullptr},
    {"pyvornel.board.Image.TARGET", nullptr},
    {"pyvornel.board.Image.TSHIRT", nullptr},
    {"pyvornel.board.Image.ROLLERSKATE", nullptr},
    {"pyvornel.board.Image.DUCK", nullptr},
    {"pyvornel.board.Image.HOUSE", nullptr},
    {"pyvornel.board.Image.TORTOISE", nullptr},
    {"pyvornel.board.Image.BUTTERFLY", nullptr},
    {"pyvornel.board.Image.STICKFIGURE", nullptr},
    {"pyvornel.board.Image.GHOST", nullptr},
    {"pyvornel.board.Image.SWORD", nullptr},
    {"pyvornel.board.Image.GIRAFFE", nullptr},
    {"pyvornel.board.Image.SKULL", nullptr},
    {"pyvornel.board.Image.UMBRELLA", nullptr},
    {"pyvornel.board.Image.SNAKE", nullptr},
    {"pyvornel.board.Image.ALL_CLOCKS", nullptr},
    {"pyvornel.board.Image.ALL_ARROWS", nullptr},
    {"pyvornel.board.Image.BLACK", nullptr},
    {"pyvornel.board.Image.WHITE", nullptr},
    {"pyvornel.board.Image.RED", nullptr},
    {"pyvornel.board.Image.LIME", nullptr},
    {"pyvornel.board.Image.BLUE", nullptr},
    {"pyvornel.board.Image.YELLOW", nullptr},
    {"pyvornel.board.Image.CYAN", nullptr},
    {"pyvornel.board.Image.MAGENTA", nullptr},
    {"pyvornel.board.Image.SILVER", nullptr},
    {"pyvornel.board.Image.GRAY", nullptr},
    {"pyvornel.board.Image.MAROON", nullptr},
    {"pyvornel.board.Image.OLIVE", nullptr},
    {"pyvornel.board.Image.GREEN", nullptr},
    {"pyvornel.board.Image.PURPLE", nullptr},
    {"pyvornel.board.Image.TEAL", nullptr},
    {"pyvornel.board.Image.NAVY", nullptr},
    {"pyvornel.board.buzzer.on(sound, duration=-1) ",
     N_("Plays a sound on the buzzer. 'sound' is a note name such as 'C4' or a note\n"
        "number. 'duration' is the time to play in milliseconds; with -1 the sound\n"
        "goes on until buzzer.off() is called.")},
    {"pyvornel.board.buzzer.off() ", N_("Stops the sound of the buzzer.")},
    {"pyvornel.board.temperature.get_value() ",
     N_("Returns the raw reading of the temperature sensor, a number between 0\n"
        "and 4095. Use get_celsius() for degrees.")},
    {"pyvornel.board.temperature.get_celsius() ",
     N_("Returns the temperature measured by the board, in degrees Celsius.")},
    {"pyvornel.board.lightsensor.get_value() ",
     N_("Returns the brightness measured by the light sensor, a number\n"
        "between 0 (dark) and 4095 (very bright).")},
    {"pyvornel.board.accelerometer.get_x() ", N_("Returns the acceleration along the x axis.\n"
                                                 "It measures gravity and the board's movements.")},
    {"pyvornel.board.accelerometer.get_y() ", N_("Returns the acceleration along the y axis.\n"
                                                 "It measures gravity and the board's movements.")},
    {"pyvornel.board.accelerometer.get_z() ", N_("Returns the acceleration along the z axis.\n"
                                                 "It measures gravity and the board's movements.")},
    {"pyvornel.board.accelerometer.get_values() ",
     N_("Returns the acceleration along the x, y and z axes together,\n"
        "as a tuple of three numbers (x, y, z).")},
    {"pyvornel.board.accelerometer.set_fs(value) ",
     N_("Sets the full scale of the accelerometer: the largest value it can measure.\n"
        "A larger range measures stronger movements but with less detail.")},
    {"pyvornel.board.accelerometer.set_sf(value) ",
     N_("Sets the scale factor of the accelerometer: the unit in which\n"
        "get_x(), get_y(), get_z() and get_values() give their results.")},
    {"pyvornel.board.gyro.get_x() ", N_("Returns the rotation speed around the x axis.\n"
                                        "It measures how fast the board turns.")},
    {"pyvornel.board.gyro.get_y() ", N_("Returns the rotation speed around the y axis.\n"
                                        "It measures how fast the board turns.")},
    {"pyvornel.board.gyro.get_z() ", N_("Returns the rotation speed around the z axis.\n"
                                        "It measures how fast the board turns.")},
    {"pyvornel.board.gyro.get_values() ",
     N_("Returns the rotation speed around the x, y and z axes together,\n"
        "as a tuple of three numbers (x, y, z).")},
    {"pyvornel.board.gyro.set_fs(value) ",
     N_("Sets the full scale of the gyro: the largest value it can measure.\n"
        "A larger range measures stronger movements but with less detail.")},
    {"pyvornel.board.gyro.set_sf(value) ",
     N_("Sets the scale factor of the gyro: the unit in which\n"
        "get_x(), get_y(), get_z() and get_values() give their results.")},
    {"pyvornel.board.compass.get_x() ",
     N_("Returns the strength of the magnetic field along the x axis.\n"
        "Calibrate the compass first for correct readings.")},
    {"pyvornel.board.compass.get_y() ",
     N_("Returns the strength of the magnetic field along the y axis.\n"
        "Calibrate the compass first for correct readings.")},
    {"pyvornel.board.compass.get_z() ",
     N_("Returns the strength of the magnetic field along the z axis.\n"
        "Calibrate the compass first for correct readings.")},
    {"pyvornel.board.compass.get_values() ",
     N_("Returns the strength of the magnetic field along the x, y and z axes\n"
        "together, as a tuple of three numbers (x, y, z).")},
    {"pyvornel.board.compass.calibrate() ",
     N_("Starts the calibration of the compass: turn and tilt the board slowly\n"
        "in every direction until it has finished.\n"
        "The compass needs this before it gives correct readings.")},
    {"pyvornel.board.compass.is_calibrated() ",
     N_("Returns True if the compass has been calibrated, else False.")},
    {"pyvornel.board.compass.clear_calibration() ",
     N_("Forgets the calibration of the compass, so that it must be calibrated again.")},
    {"pyvornel.board.compass.heading() ",
     N_("Returns the direction the board points to, in degrees from 0 to 359:\n"
        "0 is north, 90 east, 180 south and 270 west.\n"
        "Calibrate the compass first.")},
    {"pyvornel.board.p0.write_digital(value) ",
     N_("Sets pin p0 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p0.read_digital() ",
     N_("Returns 1 if pin p0 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p0.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p0, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p0.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p0, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p0.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p0, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p0.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p0, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p0.status() ", N_("Returns the current state of pin p0.")},
    {"pyvornel.board.p0.read_analog(mv=False) ",
     N_("Reads the voltage on pin p0 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p1.write_digital(value) ",
     N_("Sets pin p1 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p1.read_digital() ",
     N_("Returns 1 if pin p1 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p1.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p1, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p1.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p1, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p1.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p1, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p1.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p1, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p1.status() ", N_("Returns the current state of pin p1.")},
    {"pyvornel.board.p1.read_analog(mv=False) ",
     N_("Reads the voltage on pin p1 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p2.write_digital(value) ",
     N_("Sets pin p2 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p2.read_digital() ",
     N_("Returns 1 if pin p2 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p2.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p2, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p2.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p2, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p2.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p2, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p2.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p2, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p2.status() ", N_("Returns the current state of pin p2.")},
    {"pyvornel.board.p2.read_analog(mv=False) ",
     N_("Reads the voltage on pin p2 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p3.write_digital(value) ",
     N_("Sets pin p3 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p3.read_digital() ",
     N_("Returns 1 if pin p3 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p3.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p3, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p3.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p3, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p3.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p3, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p3.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p3, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p3.status() ", N_("Returns the current state of pin p3.")},
    {"pyvornel.board.p3.read_analog(mv=False) ",
     N_("Reads the voltage on pin p3 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p4.write_digital(value) ",
     N_("Sets pin p4 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p4.read_digital() ",
     N_("Returns 1 if pin p4 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p4.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p4, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p4.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p4, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p4.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p4, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p4.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p4, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p4.status() ", N_("Returns the current state of pin p4.")},
    {"pyvornel.board.p5.write_digital(value) ",
     N_("Sets pin p5 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p5.read_digital() ",
     N_("Returns 1 if pin p5 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p5.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p5, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p5.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p5, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p5.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p5, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p5.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p5, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p5.status() ", N_("Returns the current state of pin p5.")},
    {"pyvornel.board.p5.read_analog(mv=False) ",
     N_("Reads the voltage on pin p5 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p6.write_digital(value) ",
     N_("Sets pin p6 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p6.read_digital() ",
     N_("Returns 1 if pin p6 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p6.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p6, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p6.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p6, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p6.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p6, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p6.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p6, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p6.status() ", N_("Returns the current state of pin p6.")},
    {"pyvornel.board.p7.write_digital(value) ",
     N_("Sets pin p7 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p7.read_digital() ",
     N_("Returns 1 if pin p7 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p7.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p7, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p7.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p7, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p7.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p7, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p7.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p7, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p7.status() ", N_("Returns the current state of pin p7.")},
    {"pyvornel.board.p8.write_digital(value) ",
     N_("Sets pin p8 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p8.read_digital() ",
     N_("Returns 1 if pin p8 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p8.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p8, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p8.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p8, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p8.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p8, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p8.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p8, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p8.status() ", N_("Returns the current state of pin p8.")},
    {"pyvornel.board.p8.read_analog(mv=False) ",
     N_("Reads the voltage on pin p8 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p9.write_digital(value) ",
     N_("Sets pin p9 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p9.read_digital() ",
     N_("Returns 1 if pin p9 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p9.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p9, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p9.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p9, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p9.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p9, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p9.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p9, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p9.status() ", N_("Returns the current state of pin p9.")},
    {"pyvornel.board.p9.read_analog(mv=False) ",
     N_("Reads the voltage on pin p9 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p10.write_digital(value) ",
     N_("Sets pin p10 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p10.read_digital() ",
     N_("Returns 1 if pin p10 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p10.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p10, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p10.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p10, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p10.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p10, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p10.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p10, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p10.status() ", N_("Returns the current state of pin p10.")},
    {"pyvornel.board.p11.write_digital(value) ",
     N_("Sets pin p11 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p11.read_digital() ",
     N_("Returns 1 if pin p11 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p11.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p11, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p11.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p11, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p11.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p11, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p11.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p11, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p11.status() ", N_("Returns the current state of pin p11.")},
    {"pyvornel.board.p12.write_digital(value) ",
     N_("Sets pin p12 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p12.read_digital() ",
     N_("Returns 1 if pin p12 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p12.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p12, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p12.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p12, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p12.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p12, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p12.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p12, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p12.status() ", N_("Returns the current state of pin p12.")},
    {"pyvornel.board.p13.write_digital(value) ",
     N_("Sets pin p13 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p13.read_digital() ",
     N_("Returns 1 if pin p13 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p13.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p13, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p13.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p13, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p13.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p13, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p13.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p13, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p13.status() ", N_("Returns the current state of pin p13.")},
    {"pyvornel.board.p14.write_digital(value) ",
     N_("Sets pin p14 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p14.read_digital() ",
     N_("Returns 1 if pin p14 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p14.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p14, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p14.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p14, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p14.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p14, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p14.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p14, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p14.status() ", N_("Returns the current state of pin p14.")},
    {"pyvornel.board.p15.write_digital(value) ",
     N_("Sets pin p15 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p15.read_digital() ",
     N_("Returns 1 if pin p15 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p15.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p15, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p15.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p15, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p15.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p15, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p15.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p15, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p15.status() ", N_("Returns the current state of pin p15.")},
    {"pyvornel.board.p16.write_digital(value) ",
     N_("Sets pin p16 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p16.read_digital() ",
     N_("Returns 1 if pin p16 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p16.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p16, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p16.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p16, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p16.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p16, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p16.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p16, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p16.status() ", N_("Returns the current state of pin p16.")},
    {"pyvornel.board.p16.read_analog(mv=False) ",
     N_("Reads the voltage on pin p16 as a number between 0 (meaning 0v) and 4095\n"
        "(meaning 3.3v). With mv=True the reading is given in millivolts instead.")},
    {"pyvornel.board.p19.write_digital(value) ",
     N_("Sets pin p19 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p19.read_digital() ",
     N_("Returns 1 if pin p19 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p19.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p19, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p19.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p19, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p19.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p19, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p19.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p19, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p19.status() ", N_("Returns the current state of pin p19.")},
    {"pyvornel.board.p20.write_digital(value) ",
     N_("Sets pin p20 to 1 (on, 3.3 volts) or 0 (off, 0 volts).")},
    {"pyvornel.board.p20.read_digital() ",
     N_("Returns 1 if pin p20 is on (a high voltage), or 0 if it is off.")},
    {"pyvornel.board.p20.write_analog(value) ",
     N_("Sends a pulse-width modulated (PWM) signal on pin p20, to dim an LED\n"
        "or set a motor's speed. 'value' goes from 0 (always off) to 1023 (always on).")},
    {"pyvornel.board.p20.set_analog_period(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p20, in milliseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p20.set_analog_period_microseconds(period, timer=-1) ",
     N_("Sets the period of the PWM signal on pin p20, in microseconds.\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p20.set_analog_hz(hz, timer=-1) ",
     N_("Sets the frequency of the PWM signal on pin p20, in hertz (pulses per second).\n"
        "'timer' picks one of the board's PWM timers; keep -1 to let the board choose.")},
    {"pyvornel.board.p20.status() ", N_("Returns the current state of pin p20.")},
    // The parts library of the robot kit.
    {"pyskerry.parts.DCMotor(pin) ",
     N_("Creates a DC motor of the robot kit. 'pin' is the connector it is\n"
        "plugged into: 'M1' or 'M2'.")},
    {"pyskerry.parts.DCMotor.cw() ", N_("Turns the motor clockwise.")},
    {"pyskerry.parts.DCMotor.ccw() ", N_("Turns the motor counter-clockwise.")},
    {"pyskerry.parts.DCMotor.stop() ", N_("Stops powering the motor, which slowly comes to rest.")},
    {"pyskerry.parts.DCMotor.brake() ", N_("Stops the motor at once with the brake.")},
    {"pyskerry.parts.DCMotor.power(power) ",
     N_("Sets the speed of the motor, from 0 (no power) to 255 (full power).")},
    {"pyskerry.parts.Servomotor(pin) ",
     N_("Creates a servomotor of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into, for example 'P13'.")},
    {"pyskerry.parts.Servomotor.set_angle(degree) ",
     N_("Turns the servomotor to the angle 'degree', from 0 to 180 degrees.")},
    {"pyskerry.parts.Buzzer(pin) ",
     N_("Creates a buzzer of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into.")},
    {"pyskerry.parts.Buzzer.on(sound, volume=-1, duration=-1) ",
     N_("Plays a sound. 'sound' is a note name such as 'C4' or a note number.\n"
        "'volume' sets how loud it is (-1 keeps the current volume).\n"
        "'duration' is the time to play in milliseconds; with -1 the sound\n"
        "goes on until off() is called.")},
    {"pyskerry.parts.Buzzer.off() ", N_("Stops the sound of the buzzer.")},
    {"pyskerry.parts.LED(pin) ", N_("Creates an LED of the robot kit. 'pin' is the name of the\n"
                                    "connector it is plugged into.")},
    {"pyskerry.parts.LED.on() ", N_("Turns the LED on.")},
    {"pyskerry.parts.LED.off() ", N_("Turns the LED off.")},
    {"pyskerry.parts.IRPhotoReflector(pin) ",
     N_("Creates an infrared photo reflector of the robot kit, which sees how\n"
        "close or how bright a surface in front of it is.\n"
        "'pin' is the name of the connector it is plugged into.")},
    {"pyskerry.parts.IRPhotoReflector.get_value() ",
     N_("Returns the amount of infrared light reflected back, a number\n"
        "between 0 and 4095: larger when a surface is nearer or lighter.")},
    {"pyskerry.parts.LightSensor(pin) ",
     N_("Creates a light sensor of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into.")},
    {"pyskerry.parts.LightSensor.get_value() ",
     N_("Returns the brightness measured by the sensor, a number between\n"
        "0 (dark) and 4095 (very bright).")},
    {"pyskerry.parts.Temperature(pin) ",
     N_("Creates a temperature sensor of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into.")},
    {"pyskerry.parts.Temperature.get_value() ",
     N_("Returns the raw reading of the temperature sensor, a number between\n"
        "0 and 4095. Use get_celsius() for degrees.")},
    {"pyskerry.parts.Temperature.get_celsius() ",
     N_("Returns the temperature measured by the sensor, in degrees Celsius.")},
    {"pyskerry.parts.SoundSensor(pin) ",
     N_("Creates a sound sensor of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into.")},
    {"pyskerry.parts.SoundSensor.get_value() ",
     N_("Returns how loud the sound around the sensor is, a number between\n"
        "0 (silent) and 4095 (very loud).")},
    {"pyskerry.parts.TouchSensor(pin) ",
     N_("Creates a touch sensor of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into.")},
    {"pyskerry.parts.TouchSensor.get_value() ",
     N_("Returns the reading of the touch sensor, which changes while\n"
        "the sensor is touched.")},
    {"pyskerry.parts.Accelerometer(pin) ",
     N_("Creates an accelerometer of the robot kit. 'pin' is the name of the\n"
        "connector it is plugged into.")},
    {"pyskerry.parts.Accelerometer.configuration(highres, scale) ",
     N_("Sets up the accelerometer. highres=True gives finer readings;\n"
        "'scale' is the largest acceleration it measures, for example 2, 4 or 8 g.")},
    {"pyskerry.parts.Accelerometer.get_x() ", N_("Returns the acceleration along the x axis.")},
    {"pyskerry.parts.Accelerometer.get_y() ", N_("Returns the acceleration along the y axis.")},
    {"pyskerry.parts.Accelerometer.get_z() ", N_("Returns the acceleration along the z axis.")},
    {"pyskerry.parts.Accelerometer.get_values() ",
     N_("Returns the acceleration along the x, y and z axes together,\n"
        "as a tuple of three numbers (x, y, z).")},
    // MicroPython modules of the board's firmware.
    {"random.getrandbits(n) ",
     N_("Returns a random whole number made of n random bits (n from 1 to 32),\n"
        "so between 0 and 2**n - 1.")},
    {"random.seed(n) ", N_("Starts the random number generator from the number n. The same seed\n"
                           "always gives the same series of random numbers.")},
    {"random.randint(a, b) ", N_("Returns a random whole number between a and b, including both.")},
    {"random.randrange(stop) ",
     N_("Returns a random whole number from 0 up to, but not including, stop.")},
    {"random.choice(seq) ",
     N_("Returns a randomly chosen item of the sequence seq, such as a list\n"
        "or a string.")},
    {"random.random() ",
     N_("Returns a random floating point number from 0.0 up to, but not including, 1.0.")},
    {"random.uniform(a, b) ", N_("Returns a random floating point number between a and b.")},
    {"os.listdir() ", N_("Returns a list of the names of the files and folders in the current\n"
                         "folder of the board.")},
    {"os.remove(filename) ", N_("Deletes the file called filename from the board.")},
    {"os.size(filename) ", N_("Returns the size of the file called filename, in bytes.")},
    {"os.uname() ", N_("Returns information about the board and its MicroPython firmware:\n"
                       "sysname, nodename, release, version and machine.")},
    {"os.getcwd() ", N_("Returns the path of the current folder.")},
    {"os.chdir(path) ", N_("Makes the folder at path the current folder.")},
    {"os.mkdir(path) ", N_("Creates a new folder at path.")},
    {"os.rmdir(path) ", N_("Deletes the folder at path. The folder must be empty.")},
    {"os.listdir(path='.') ",
     N_("Returns a list of the names of the files and folders in the folder\n"
        "at path; '.' is the current folder.")},
    {"sys.version ",
     N_("The version of the Python language that this MicroPython follows, as text.")},
    {"sys.version_info ", N_("The version of the Python language that this MicroPython follows,\n"
                             "as a tuple of numbers, for example (3, 4, 0).")},
    {"sys.implementation ", N_("Information about the Python in use: its name, 'micropython',\n"
                               "and its version as a tuple of numbers.")},
    {"sys.platform ", N_("The name of the platform the program runs on, for example 'esp32'.")},
    {"sys.byteorder ", N_("The order in which the board stores the bytes of a number: 'little'\n"
                          "(least significant byte first) or 'big'.")},
    {"sys.print_exception(ex) ", N_("Prints the exception ex with its traceback, as the REPL does\n"
                                    "when an error stops a program.")},
    {"machine.reset() ", N_("Resets the board, as pressing its reset button would.")},
    {"machine.freq() ", N_("Returns the speed of the board's processor, in hertz.")},
    {"machine.Pin(id [, mode, pull]) ",
     N_("Creates an object for the general purpose pin with GPIO number id.\n"
        "mode is Pin.IN to read the pin or Pin.OUT to drive it;\n"
        "pull is Pin.PULL_UP, Pin.PULL_DOWN or None (no pull resistor).")},
    {"machine.Pin.value([x]) ", N_("Without x, returns the pin's value: 0 (low) or 1 (high).\n"
                                   "With x, sets an output pin to 0 (low) or 1 (high).")},
    {"machine.Pin.OUT", nullptr},
    {"machine.Pin.IN", nullptr},
    {"machine.Pin.PULL_UP", nullptr},
    {"machine.Pin.PULL_DOWN", nullptr},
    {"machine.ADC(pin) ", N_("Creates an analog to digital converter, which measures the voltage\n"
                             "on the given Pin object (on the ESP32, GPIO 32 to 39).")},
    {"machine.ADC.read() ",
     N_("Returns the voltage measured by the converter as a number between 0\n"
        "and 4095.")},
    {"time.sleep(seconds) ",
     N_("Waits for the given number of seconds. A fraction such as 0.5 is allowed.")},
    {"time.sleep_ms(milliseconds) ", N_("Waits for the given number of milliseconds\n"
                                        "(thousandths of a second).")},
    {"time.sleep_us(milliseconds) ",
     N_("Waits for the given number of microseconds (millionths of a second):\n"
        "despite its name, the argument counts microseconds.")},
    {"time.ticks_ms() ", N_("Returns a counter that goes up by one every millisecond.\n"
                            "Use ticks_diff() to find the time between two readings.")},
    {"time.ticks_us() ", N_("Returns a counter that goes up by one every microsecond.\n"
                            "Use ticks_diff() to find the time between two readings.")},
    {"time.ticks_diff() ", N_("Returns the time between two readings of ticks_ms() or ticks_us():\n"
                              "ticks_diff(end, start) gives end minus start, correct even when\n"
                              "the counter has wrapped round to zero in between.")},
    {"time.time() ", N_("Returns the number of whole seconds since the start of the year 2000,\n"
                        "according to the board's clock.")},
    {"network.WLAN(interface_id) ",
     N_("Creates the Wi-Fi interface object. interface_id is network.STA_IF to join\n"
        "an existing network, or network.AP_IF to let the board be an access point.")},
    {"network.WLAN.STA_IF", nullptr},
    {"network.WLAN.AP_IF", nullptr},
    {"network.WLAN.active([ is_active ]) ",
     N_("With True or False, turns the Wi-Fi interface on or off.\n"
        "Without an argument, returns whether it is on.")},
    {"network.WLAN.connect(ssid, password) ",
     N_("Joins the Wi-Fi network called ssid with the given password.\n"
        "It returns at once: use isconnected() to wait for the connection.")},
    {"network.WLAN.disconnect() ", N_("Leaves the Wi-Fi network the board is connected to.")},
    {"network.WLAN.scan() ", N_("Searches for Wi-Fi networks nearby and returns a list of tuples:\n"
                                "(ssid, bssid, channel, RSSI, authmode, hidden).")},
    {"network.WLAN.status() ",
     N_("Returns the state of the Wi-Fi connection, for example whether it is\n"
        "still connecting or the password was wrong.")},
    {"network.WLAN.isconnected() ", N_("Returns True if the board is connected to a Wi-Fi network\n"
                                       "and has an IP address, else False.")},
    {"network.WLAN.ifconfig([ (ip, subnet, gateway, dns) ]) ",
     N_("Without an argument, returns the network settings as a tuple:\n"
        "(ip, subnet, gateway, dns). With such a tuple, sets them.")},
    {"urequests.get(url, headers={}) ",
     N_("Sends an HTTP GET request to url and returns a Response.\n"
        "headers is a dictionary of extra HTTP headers to send.")},
    {"urequests.post(url, data=None, json=None, headers={}) ",
     N_("Sends an HTTP POST request to url and returns a Response.\n"
        "data is the text or bytes to send; json is an object to send as JSON;\n"
        "headers is a dictionary of extra HTTP headers to send.")},
    {"urequests.Response() ",
     N_("The answer of the server to get() or post(). Call close() when done.")},
    {"urequests.Response.text ", N_("The body of the server's answer, as text.")},
    {"urequests.Response.json() ", N_("Returns the body of the server's answer, read as JSON\n"
                                      "(for example a dictionary).")},
    {"neopixel.NeoPixel(pin, n) ",
     N_("Creates a strip of n NeoPixel LEDs driven by the Pin object pin.\n"
        "Set LED i with np[i] = (red, green, blue), each from 0 to 255,\n"
        "then call write().")},
    {"neopixel.NeoPixel.write() ",
     N_("Sends the colours that were set to the LEDs, so that they show.")},
    {"math.sqrt(x) ", N_("Returns the square root of x.")},
    {"math.pow(x, y) ", N_("Returns x to the power y.")},
    {"math.exp(x) ", N_("Returns e (about 2.718) to the power x.")},
    {"math.log(x, base=math.e) ", N_("Returns the logarithm of x to the given base.\n"
                                     "Without a base, returns the natural logarithm (base e).")},
    {"math.cos(x) ", N_("Returns the cosine of x, an angle in radians.")},
    {"math.sin(x) ", N_("Returns the sine of x, an angle in radians.")},
    {"math.tan(x) ", N_("Returns the tangent of x, an angle in radians.")},
    {"math.acos(x) ", N_("Returns the angle, in radians, whose cosine is x.")},
    {"math.asin(x) ", N_("Returns the angle, in radians, whose sine is x.")},
    {"math.atan(x) ", N_("Returns the angle, in radians, whose tangent is x.")},
    {"math.atan2(x, y) ",
     N_("Returns the angle, in radians, whose tangent is the first argument divided\n"
        "by the second; the signs of both pick the right quadrant.")},
    {"math.ceil(x) ", N_("Returns x rounded up to a whole number.")},
    {"math.copysign(x, y) ", N_("Returns x with the sign of y.")},
    {"math.fabs(x) ", N_("Returns the absolute value of x as a floating point number.")},
    {"math.floor(x) ", N_("Returns x rounded down to a whole number.")},
    {"math.fmod(x, y) ", N_("Returns the remainder of dividing x by y.")},
    {"math.frexp(x) ", N_("Splits x into a mantissa m and an exponent e with x == m * 2**e,\n"
                          "and returns the tuple (m, e).")},
    {"math.ldexp(x, i) ", N_("Returns x * (2**i).")},
    {"math.modf(x) ", N_("Returns the fractional and the whole-number part of x as a tuple\n"
                         "of two floating point numbers.")},
    {"math.isfinite(x) ",
     N_("Returns True if x is neither infinite nor NaN (not a number), else False.")},
    {"math.isinf(x) ", N_("Returns True if x is infinite, else False.")},
    {"math.isnan(x) ", N_("Returns True if x is NaN (not a number), else False.")},
    {"math.trunc(x) ", N_("Returns x cut towards zero to a whole number.")},
    {"math.radians(x) ", N_("Converts the angle x from degrees to radians.")},
    {"math.degrees(x) ", N_("Converts the angle x from radians to degrees.")},
}};

} // namespace tarn
