#!/usr/bin/env bash
# Extracts the translatable texts into tarn/locale/tarn.pot and merges them
# into every catalogue; new texts then show up untranslated in the .po files.
# With --check, only reports catalogues that miss a current text.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
locale="$root/tarn/locale"

extract() {
    (cd "$root" && find tarn -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
        xgettext --files-from=- --language=C++ --from-code=UTF-8 \
            --keyword=_ --keyword=N_ --package-name=tarn --no-location \
            --add-comments=Translators: --sort-output -o "$1")
}

if [ "${1:-}" = "--check" ]; then
    fresh="$(mktemp --suffix=.pot)"
    trap 'rm -f "$fresh"' EXIT
    extract "$fresh"
    status=0
    for po in "$locale"/*.po; do
        # msgcmp fails when a current text is missing or untranslated.
        msgcmp "$po" "$fresh" || { echo "Catalogue $(basename "$po") misses current texts"; status=1; }
    done
    exit $status
fi

extract "$locale/tarn.pot"
for po in "$locale"/*.po; do
    msgmerge --quiet --update --backup=none --no-fuzzy-matching --sort-output "$po" "$locale/tarn.pot"
done
