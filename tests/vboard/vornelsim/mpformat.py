"""MicroPython's printed forms of values and exceptions, for programs run under CPython.

The ESP32 port keeps floats in single precision and prints them with seven
significant digits; exceptions print as "Name: text", and CPython's messages for
common errors are replaced by MicroPython's.
"""
import errno as errno_module
import math
import os
import re
import struct

ERRNO_NAMES = {code: name for name, code in vars(errno_module).items()
               if name.startswith("E") and isinstance(code, int)}
ERRNO_NAMES.update({errno_module.ENOENT: "ENOENT", errno_module.EEXIST: "EEXIST",
                    errno_module.EACCES: "EACCES", errno_module.EINVAL: "EINVAL",
                    errno_module.ENOTDIR: "ENOTDIR", errno_module.EISDIR: "EISDIR",
                    errno_module.ENOTEMPTY: "ENOTEMPTY", errno_module.EIO: "EIO"})

# CPython exception classes that MicroPython does not have, by the name it prints instead
TYPE_NAMES = {
    "ModuleNotFoundError": "ImportError",
    "RecursionError": "RuntimeError",
    "FileNotFoundError": "OSError",
    "FileExistsError": "OSError",
    "PermissionError": "OSError",
    "IsADirectoryError": "OSError",
    "NotADirectoryError": "OSError",
    "TimeoutError": "OSError",
    "ConnectionError": "OSError",
    "BlockingIOError": "OSError",
    "UnicodeDecodeError": "UnicodeError",
    "UnicodeEncodeError": "UnicodeError",
}

MESSAGES = [
    (re.compile(r"^(integer |float )?division( or modulo)? by zero$|^float (modulo|divmod\(\))$"),
     lambda m: "divide by zero"),
    (re.compile(r"^name '(.*)' is not defined$"), lambda m: f"name '{m[1]}' isn't defined"),
    (re.compile(r"^No module named '(.*)'$"), lambda m: f"no module named '{m[1]}'"),
    (re.compile(r"^cannot import name '(.*)' from .*$"), lambda m: f"can't import name {m[1]}"),
    (re.compile(r"^invalid literal for int\(\) with base (\d+): (.*)$"),
     lambda m: f"invalid syntax for integer with base {m[1]}"),
    (re.compile(r"^could not convert string to float: (.*)$"), lambda m: "invalid syntax for number"),
    (re.compile(r"^unsupported operand type\(s\) for (.*): '(.*)' and '(.*)'$"),
     lambda m: f"unsupported types for {OPERATORS.get(m[1], m[1])}: '{m[2]}', '{m[3]}'"),
    (re.compile(r"^can only concatenate str \(not \"(.*)\"\) to str$"),
     lambda m: f"can't convert '{m[1]}' object to str implicitly"),
    (re.compile(r"^'(.*)' object is not subscriptable$"), lambda m: f"'{m[1]}' object isn't subscriptable"),
    (re.compile(r"^'(.*)' object is not callable$"), lambda m: f"'{m[1]}' object isn't callable"),
    (re.compile(r"^'(.*)' object is not iterable$"), lambda m: f"'{m[1]}' object isn't iterable"),
    (re.compile(r"^maximum recursion depth exceeded.*$"), lambda m: "maximum recursion depth exceeded"),
    (re.compile(r"^(.*)\(\) takes (\d+) positional arguments? but (\d+) (were|was) given$"),
     lambda m: f"function takes {m[2]} positional arguments but {m[3]} were given"),
    (re.compile(r"^(.*)\(\) missing (\d+) required positional arguments?: .*$"),
     lambda m: f"function missing {m[2]} required positional arguments"),
]

OPERATORS = {"+": "__add__", "-": "__sub__", "*": "__mul__", "/": "__truediv__", "//": "__floordiv__",
             "%": "__mod__", "** or pow()": "__pow__", "<<": "__lshift__", ">>": "__rshift__",
             "&": "__and__", "|": "__or__", "^": "__xor__"}


def fake_address(obj):
    """An address in the ESP32's data RAM, stable for the object's life."""
    return 0x3FFE0000 + (id(obj) >> 4) % 0x10000 * 16


def float_repr(value):
    if math.isnan(value):
        return "nan"
    if math.isinf(value):
        return "inf" if value > 0 else "-inf"
    try:
        single = struct.unpack("f", struct.pack("f", value))[0]
    except OverflowError:
        single = math.copysign(math.inf, value)
        return "inf" if single > 0 else "-inf"
    text = "%.7g" % single
    if "." not in text and "e" not in text and "n" not in text:
        text += ".0"
    return text


def quoted(data, is_bytes):
    has_single = (b"'" if is_bytes else "'") in data
    has_double = (b'"' if is_bytes else '"') in data
    quote = '"' if has_single and not has_double else "'"
    out = []
    for item in data:
        code = item if is_bytes else ord(item)
        if code == ord(quote) or code == 0x5C:
            out.append("\\" + chr(code))
        elif code == 0x0A:
            out.append("\\n")
        elif code == 0x0D:
            out.append("\\r")
        elif code == 0x09:
            out.append("\\t")
        elif code < 0x20 or code == 0x7F or (is_bytes and code > 0x7F):
            out.append("\\x%02x" % code)
        else:
            out.append(chr(code))
    return ("b" if is_bytes else "") + quote + "".join(out) + quote


def has_own(obj, name):
    return getattr(type(obj), name, None) not in (None, getattr(object, name))


def mp_repr(obj):
    if obj is None or obj is True or obj is False:
        return repr(obj)
    if isinstance(obj, BaseException):
        return exception_repr(obj)
    if type(obj) in (int, float, str, bytes, bytearray, list, tuple, dict, set, frozenset):
        return builtin_repr(obj)
    if has_own(obj, "__repr__"):
        return obj.__repr__()
    return default_repr(obj)


def builtin_repr(obj):
    kind = type(obj)
    if kind is int:
        return int.__repr__(obj)
    if kind is float:
        return float_repr(obj)
    if kind is str:
        return quoted(obj, False)
    if kind is bytes:
        return quoted(obj, True)
    if kind is bytearray:
        return "bytearray(" + quoted(bytes(obj), True) + ")"
    if kind is list:
        return "[" + ", ".join(mp_repr(item) for item in obj) + "]"
    if kind is tuple:
        if len(obj) == 1:
            return "(" + mp_repr(obj[0]) + ",)"
        return "(" + ", ".join(mp_repr(item) for item in obj) + ")"
    if kind is dict:
        return "{" + ", ".join(mp_repr(k) + ": " + mp_repr(v) for k, v in obj.items()) + "}"
    if not obj:
        return "set()" if kind is set else "frozenset()"
    body = "{" + ", ".join(mp_repr(item) for item in obj) + "}"
    return body if kind is set else "frozenset(" + body + ")"


def default_repr(obj):
    import types
    if isinstance(obj, type):
        return f"<class '{obj.__name__}'>"
    if isinstance(obj, types.ModuleType):
        return f"<module '{obj.__name__}'>"
    if isinstance(obj, (types.FunctionType, types.BuiltinFunctionType, types.MethodType)):
        if isinstance(obj, types.FunctionType):
            return "<function %s at 0x%x>" % (obj.__name__, fake_address(obj))
        if isinstance(obj, types.MethodType):
            return "<bound_method %x>" % fake_address(obj)
        return "<function>"
    if isinstance(obj, types.GeneratorType):
        return "<generator object '%s' at %x>" % (obj.__name__, fake_address(obj))
    return "<%s object at %x>" % (type(obj).__name__, fake_address(obj))


def mp_str(obj):
    if isinstance(obj, str):
        return str.__str__(obj)
    if isinstance(obj, BaseException):
        return exception_text(obj)
    if type(obj) in (int, float, bytes, bytearray, list, tuple, dict, set, frozenset):
        return builtin_repr(obj)
    if has_own(obj, "__str__"):
        return obj.__str__()
    return mp_repr(obj)


def exception_name(exc):
    if isinstance(exc, SyntaxError):
        return "IndentationError" if _indentation_message(exc) else "SyntaxError"
    name = type(exc).__name__
    return TYPE_NAMES.get(name, name)


def _indentation_message(exc):
    """MicroPython's text for the indentation errors it reports as such; None for the others."""
    if not isinstance(exc, IndentationError) or not exc.msg:
        return None
    if exc.msg == "unexpected indent":
        return exc.msg
    if exc.msg.startswith("unindent does not match"):
        return "unindent doesn't match any outer indent level"
    return None


def exception_args(exc):
    """The exception's arguments as MicroPython would hold them."""
    args = exc.args
    if (isinstance(exc, OSError) and len(args) >= 2 and isinstance(args[0], int)
            and args[1] == os.strerror(args[0])):
        # an OSError of the host's own calls: MicroPython keeps only the number
        return (args[0],)
    if isinstance(exc, SyntaxError):
        # MicroPython's parser names hardly any syntax error more closely
        return (_indentation_message(exc) or "invalid syntax",)
    if len(args) == 1 and isinstance(args[0], str):
        for pattern, rewrite in MESSAGES:
            match = pattern.match(args[0])
            if match:
                return (rewrite(match),)
    return args


def exception_text(exc):
    """str(exc), as MicroPython prints it after "Name: "."""
    args = exception_args(exc)
    if not args:
        return ""
    if len(args) == 1:
        if isinstance(exc, OSError) and isinstance(args[0], int) and args[0] in ERRNO_NAMES:
            return "[Errno %d] %s" % (args[0], ERRNO_NAMES[args[0]])
        return mp_str(args[0])
    return builtin_repr(tuple(args))


def exception_repr(exc):
    args = exception_args(exc)
    return exception_name(exc) + builtin_repr(tuple(args))


def traceback_text(exc, user_files):
    """The traceback MicroPython prints, with the frames of the board's own programs only."""
    lines = []
    if isinstance(exc, SyntaxError) and exc.filename in user_files:
        lines.append('  File "%s", line %d' % (exc.filename, exc.lineno or 1))
    else:
        tb = exc.__traceback__
        previous = None
        while tb is not None:
            code = tb.tb_frame.f_code
            # an interrupt raised from the tracer enters its frame twice
            if code.co_filename in user_files and tb.tb_frame is not previous:
                lines.append('  File "%s", line %d, in %s' % (code.co_filename, tb.tb_lineno, code.co_name))
            previous = tb.tb_frame
            tb = tb.tb_next
    if lines:
        # an exception without frames of the program (raised before it ran) has no header
        lines.insert(0, "Traceback (most recent call last):")
    lines.append(exception_name(exc) + ": " + exception_text(exc))
    return "\r\n".join(lines) + "\r\n"
