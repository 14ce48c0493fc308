#!/usr/bin/env bash
# Installs what is missing, builds the editor (not the tests and benchmarks, which
# scripts/test.sh builds) and starts it.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
bootstrap tarn
exec "$TARN_BUILD/bin/tarn" "$@"
