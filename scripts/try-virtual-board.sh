#!/usr/bin/env bash
# Tries the editor without hardware: installs what is missing, builds, and starts
# the editor with a virtual Vornel plugged in through umockdev. While it runs, type
# harness commands here (unplug, plug, reset, timing off, ...; see tests/vboard/README.md).
# The board's files and settings stay in build/virtual-vornel between runs.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
bootstrap tarn
exec /usr/bin/python3 "$TARN_ROOT/tests/vboard/vboard" run --state "$TARN_BUILD/virtual-vornel" \
    -- "$TARN_BUILD/bin/tarn" "$@"
