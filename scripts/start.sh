#!/usr/bin/env bash
# Installs what is missing, builds and starts the editor.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
bootstrap
exec "$TARN_BUILD/bin/tarn" "$@"
