"""Tarn's Check and Tidy helper: pyflakes, pycodestyle and black in one
long-lived process, so that each request costs only the work of the tool.

Requests arrive on standard input and answers leave on standard output, one
JSON object per line, one answer per request, in order. The process ends when
standard input closes.

Requests ("op" names the operation):
  {"op": "check_source", "filename": text, "code": text}
  {"op": "check_style", "path": text, "ignore": [code, ...]}
  {"op": "tidy", "code": text, "line_length": number, "oldest_target": "PY36"}

Answers:
  {"ok": true, ...}: "reports" for check_source, "report" (the style
      checker's report lines) for check_style, "code" for tidy;
  {"ok": false, "missing": tool, "detail": text}: the tool cannot be imported;
  {"ok": false, "broken": tool, "detail": text}: importing the tool failed
      in another way;
  {"ok": false, "failure": text}: the tool refused the request, for instance
      black given code that it cannot parse.
"""

import contextlib
import importlib
import io
import json
import os
import sys
import tempfile
import warnings

# The module that makes each tool usable, by the tool's name.
TOOL_MODULES = {
    "pyflakes": "pyflakes.api",
    "pycodestyle": "pycodestyle",
    "black": "black",
}

loaded = {}


class ToolUnavailable(Exception):
    def __init__(self, kind, tool, detail):
        super().__init__(detail)
        self.answer = {"ok": False, kind: tool, "detail": detail}


def tool(name):
    """The tool's module, imported on first use. A failed import is tried
    again on the next request, so installing a tool while the editor runs is
    enough."""
    if name not in loaded:
        try:
            loaded[name] = importlib.import_module(TOOL_MODULES[name])
        except ImportError as error:
            importlib.invalidate_caches()
            raise ToolUnavailable("missing", name, str(error)) from error
        except Exception as error:
            importlib.invalidate_caches()
            raise ToolUnavailable(
                "broken", name, "%s: %s" % (type(error).__name__, error)
            ) from error
    return loaded[name]


class Reporter:
    """Collects pyflakes' three kinds of report in the order given."""

    def __init__(self):
        self.reports = []

    def unexpectedError(self, filename, message):
        self.reports.append(
            {"kind": "unexpected", "filename": filename, "message": str(message)}
        )

    def syntaxError(self, filename, message, line, column, source):
        self.reports.append(
            {
                "kind": "syntax",
                "filename": filename,
                "message": str(message),
                "line": line,
                "column": column,
                "source": source,
            }
        )

    def flake(self, warning):
        # "file:line: message", without the column that str(warning) puts in,
        # so that the last number before the message is the line.
        text = "%s:%s: %s" % (
            warning.filename,
            warning.lineno,
            warning.message % warning.message_args,
        )
        self.reports.append({"kind": "warning", "text": text})


def check_source(request):
    pyflakes = tool("pyflakes")
    reporter = Reporter()
    # A crash of pyflakes (a RecursionError on a long chain of unary minus
    # signs) is answered as a failure; the editor shows it as the checker's
    # unexpected error.
    pyflakes.check(request["code"], request["filename"], reporter)
    return {"ok": True, "reports": reporter.reports}


def check_style(request):
    pycodestyle = tool("pycodestyle")
    ignore = set(pycodestyle.DEFAULT_IGNORE.split(",")) | set(request["ignore"])
    # Default options only: not even the user's own configuration file
    # (~/.config/pycodestyle), which pycodestyle reads unless told otherwise.
    pycodestyle.USER_CONFIG = None
    report = io.StringIO()
    with contextlib.redirect_stdout(report):
        guide = pycodestyle.StyleGuide(
            parse_argv=False, config_file=False, ignore=sorted(ignore)
        )
        guide.check_files([request["path"]])
    return {"ok": True, "report": report.getvalue()}


def tidy(request):
    black = tool("black")
    oldest = black.TargetVersion[request["oldest_target"]].value
    mode = black.Mode(
        target_versions={
            version for version in black.TargetVersion if version.value >= oldest
        },
        line_length=request["line_length"],
    )
    try:
        return {"ok": True, "code": black.format_str(request["code"], mode=mode)}
    except Exception as error:
        return {"ok": False, "failure": "%s: %s" % (type(error).__name__, error)}


OPERATIONS = {"check_source": check_source, "check_style": check_style, "tidy": tidy}


def answer(request_line):
    try:
        request = json.loads(request_line)
        return OPERATIONS[request["op"]](request)
    except ToolUnavailable as problem:
        return problem.answer
    except Exception as error:
        return {"ok": False, "failure": "%s: %s" % (type(error).__name__, error)}


# A little of what beginners write, with a finding of most kinds, so that the
# warm-up runs the tools' common paths before the first request does.
WARM_UP_SAMPLE = """from microbit import *
import os


class Counter:
    def __init__(self, start=0):
        self.count=start

    def blink(self, times, delay=100):
        for step in range(times):
            display.show(Image.HEART if step % 2 else Image.SMALL_HEART)
            sleep(delay)
        readings = [accelerometer.get_x(),accelerometer.get_y()]
        if self.count > 10 and readings[0] > 200 and readings[1] < -200 and button_a.is_pressed():
            print('tilted', {key: value for key, value in enumerate(readings)})
        return self.count + unknown
"""


def warm_up():
    """Imports the tools and has each do some work now, while the editor
    is still starting, rather than at the first request: black, for one,
    loads its grammar on first use."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "warm_up.py")
        with open(path, "w", encoding="utf-8") as sample:
            sample.write(WARM_UP_SAMPLE)
        for operation, request in (
            (check_source, {"filename": path, "code": WARM_UP_SAMPLE}),
            (check_style, {"path": path, "ignore": []}),
            (
                tidy,
                {"code": WARM_UP_SAMPLE, "line_length": 88, "oldest_target": "PY36"},
            ),
        ):
            try:
                operation(request)
            except ToolUnavailable:
                pass


def main():
    answers = sys.stdout.buffer
    # Whatever a tool prints goes to standard error, never between answers.
    sys.stdout = sys.stderr
    warnings.simplefilter("ignore")
    warm_up()
    for request_line in sys.stdin.buffer:
        answers.write(json.dumps(answer(request_line)).encode("ascii") + b"\n")
        answers.flush()


if __name__ == "__main__":
    main()
