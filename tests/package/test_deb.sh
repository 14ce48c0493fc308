#!/usr/bin/env bash
# test_deb.sh BUILD_DIR VERSION BUILD_TYPE: packages the build's installation with CPack, then checks the
# package's files and declared dependencies, runs Debian's package checker lintian on it (where
# lintian is installed and the build is the Release one of scripts/package.sh), unpacks it into a scratch root and runs the program from there.
set -euo pipefail
build="$1"
version="$2"
build_type="${3:-}"
for tool in dpkg-deb cpack; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is missing, so no Debian package can be built here"
        exit 77
    fi
done
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

(cd "$scratch" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" \
    -D CPACK_OUTPUT_FILE_PREFIX="$scratch/out") >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
deb=$(find "$scratch/out" -maxdepth 1 -name "tarn_${version}_*.deb")
[ -n "$deb" ] || fail "no tarn_${version}_<arch>.deb in: $(ls "$scratch/out")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# The files: the installed layout and nothing else.
dpkg-deb -c "$deb" | awk '{print $NF}' | grep -v '/$' | sed 's|^\./||' | sort >"$scratch/files"
for size in 16 22 24 32 48 64 128 256; do
    grep -qx "usr/share/icons/hicolor/${size}x${size}/apps/org.tarn_editor.Tarn.png" "$scratch/files" ||
        fail "no ${size}x${size} icon in the package"
done
for wanted in usr/bin/tarn usr/share/applications/org.tarn_editor.Tarn.desktop \
    usr/share/doc/tarn/copyright usr/share/doc/tarn/changelog.gz \
    usr/share/metainfo/org.tarn_editor.Tarn.metainfo.xml usr/share/man/man1/tarn.1.gz \
    usr/share/locale/de/LC_MESSAGES/tarn.mo usr/share/locale/ja/LC_MESSAGES/tarn.mo; do
    grep -qx "$wanted" "$scratch/files" || fail "$wanted is not in the package"
done
grep -q '^usr/share/tarn/resources/' "$scratch/files" || fail "no resources in the package"
strays=$(grep -Ev '^usr/(bin/tarn$|share/(tarn/resources/|locale/[^/]+/LC_MESSAGES/tarn\.mo$|applications/|icons/|metainfo/|man/man1/|doc/tarn/))' \
    "$scratch/files" || true)
[ -z "$strays" ] || fail "files outside the installed layout: $strays"

# The dependencies, by package name.
depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for package in libqt5widgets5 libqt5serialport5 libqt5svg5 libqscintilla2-qt5 libserialport0 \
    python3-pyflakes python3-pycodestyle black python3-pip qttranslations5-l10n xdg-utils; do
    [[ "$depends" == *"$package"* ]] || fail "the package does not depend on $package"
done
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ "$recommends" == *"fonts-noto-cjk | fonts-ipafont-gothic"* ]] ||
    fail "the package does not recommend a CJK font: $recommends"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ "$maintainer" != *localhost* ]] || fail "a placeholder maintainer: $maintainer"

# Debian's own checks: no error and no warning.
# Other builds lack the Release build's hardening flags, which lintian asks for.
if [ "$build_type" != Release ]; then
    echo "lintian runs on the package of the Release build (scripts/package.sh)"
elif command -v lintian >/dev/null; then
    lintian --fail-on error,warning --display-info "$deb" | tee "$scratch/lintian" ||
        fail "lintian found errors or warnings"
else
    echo "lintian is missing: the package was not checked against Debian's rules"
fi

# Unpacked into a scratch root: the program runs from there and knows nothing of the build.
dpkg -x "$deb" "$scratch/root"
grep -rlF "$build" "$scratch/root" && fail "the build folder $build is named in the files above"
answer=$(env -i PATH=/usr/bin:/bin HOME="$scratch/home" "$scratch/root/usr/bin/tarn" --version)
[ "$answer" = "tarn $version" ] || fail "tarn --version said: $answer"
[ ! -e "$scratch/home" ] || fail "tarn --version made $(find "$scratch/home")"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/org.tarn_editor.Tarn.metainfo.xml" ||
        fail "the AppStream metadata is not valid"
else
    echo "appstreamcli is missing: the AppStream metadata was not validated"
fi
echo "PASS"
