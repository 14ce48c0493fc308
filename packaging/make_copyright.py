"""Writes the package's machine-readable copyright file (Debian's copyright format 1.0).

make_copyright.py MAINTAINER NODE_MODULES OUTPUT

The licences of the bundled Source Code Pro faces and Tabler icons are copied in full from the
pinned npm packages, so the file states what the package holds.
"""
import json
import re
import sys


def field_text(text):
    """A licence text as the continuation lines of a field: indented, blank lines as " ."."""
    lines = [line.rstrip() for line in text.replace("\r", "").strip("\n").split("\n")]
    return "\n".join(" " + line if line else " ." for line in lines)


def first_copyright(text):
    """The licence's first line that names a copyright holder, without the sign."""
    for line in text.splitlines():
        if "©" in line or line.startswith("Copyright"):
            return re.sub(r"^(Copyright\s*)?(\(c\)|©)\s*", "", line.strip(), flags=re.I)
    raise SystemExit("no copyright line in the licence")


def package(modules, name, license_file):
    """The version and the licence text of an npm package."""
    folder = f"{modules}/{name}"
    with open(f"{folder}/package.json", encoding="utf-8") as description:
        version = json.load(description)["version"]
    with open(f"{folder}/{license_file}", encoding="utf-8") as license_text:
        return version, license_text.read()


def main():
    maintainer, modules, output = sys.argv[1:]
    font_version, fonts = package(modules, "source-code-pro", "LICENSE.md")
    icon_version, icons = package(modules, "@tabler/icons", "LICENSE")
    font_holder = first_copyright(fonts).split(". ")[0] + "."
    icon_holder = first_copyright(icons)
    ofl = fonts[fonts.index("SIL OPEN FONT LICENSE"):]
    mit = icons[icons.index("Permission is hereby granted"):]
    text = f"""Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tarn
Upstream-Contact: {maintainer}

Files: *
Copyright: 2026 Tarn developers
License: other
 The Tarn developers have not yet published a licence for the editor's own
 files. Ask them (see Upstream-Contact) before passing the program on.

Files: usr/share/tarn/resources/fonts/*
Copyright: {font_holder}
License: OFL-1.1
Comment: Source Code Pro {font_version}, as published in the npm package
 source-code-pro; the editor loads the system's copy instead where one is
 installed.

Files: usr/share/tarn/resources/images/*.svg
 usr/share/tarn/resources/images/light/*.svg
 usr/share/tarn/resources/images/check*.png
 usr/share/tarn/resources/images/light/check*.png
Copyright: {icon_holder}
License: Expat
Comment: Icons of Tabler Icons {icon_version} (npm package @tabler/icons),
 recoloured.

License: OFL-1.1
{field_text(ofl)}

License: Expat
{field_text(mit)}
"""
    with open(output, "w", encoding="utf-8") as out:
        out.write(text)


main()
