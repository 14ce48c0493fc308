"""The floor of the checker benchmark: the helper's own Check and Tidy work,
called inside this already-running Python, without the editor around it.

floor.py <tarn_tools.py> <ignored style codes, comma-separated>

Set up as the helper is (its warm-up, its warnings filter), it prints "ready"
and then reads requests from standard input, one a line: "check <file>" (the
source check of the file's text and the style check of the file, as the
helper runs them) or "tidy <file>"; answers each with the milliseconds it
took, on one line, or "failed: <answer>" when a tool cannot run."""

import importlib.util
import sys
import time
import warnings


def main():
    spec = importlib.util.spec_from_file_location("tarn_tools", sys.argv[1])
    tools = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(tools)
    ignore = sys.argv[2].split(",")
    warnings.simplefilter("ignore")
    tools.warm_up()
    print("ready", flush=True)
    codes = {}
    for line in sys.stdin:
        button, path = line.rstrip("\n").split(" ", 1)
        if path not in codes:
            with open(path, encoding="utf-8") as source:
                codes[path] = source.read()
        code = codes[path]
        start = time.perf_counter()
        if button == "check":
            answers = [
                tools.check_source({"filename": path, "code": code}),
                tools.check_style({"path": path, "ignore": ignore}),
            ]
        else:
            answers = [
                tools.tidy({"code": code, "line_length": 88, "oldest_target": "PY36"})
            ]
        elapsed = (time.perf_counter() - start) * 1000
        failed = [answer for answer in answers if not answer.get("ok")]
        print("failed: %s" % failed if failed else elapsed, flush=True)


if __name__ == "__main__":
    main()
