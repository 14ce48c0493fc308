#!/usr/bin/env bash
# Shared set-up of the two Quick start commands: installs what is missing,
# fetches the pinned assets and builds incrementally. Sourced, not run.
set -euo pipefail

TARN_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
TARN_BUILD="${TARN_BUILD:-$TARN_ROOT/build}"

APT_PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config
    qtbase5-dev qtbase5-dev-tools libqt5serialport5-dev libqt5charts5-dev
    libqt5svg5-dev libqscintilla2-qt5-dev libserialport-dev nlohmann-json3-dev
    gettext nodejs npm
    qttranslations5-l10n fonts-noto-cjk
    python3 python3-pyflakes python3-pycodestyle black python3-pip
    xvfb xauth x11-utils imagemagick xdotool
    umockdev gir1.2-umockdev-1.0 python3-gi python3-serial
    clang libclang-rt-14-dev
)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
    local missing=()
    for package in "${APT_PACKAGES[@]}"; do
        # npm and node may come from outside Debian; a working command is enough.
        case "$package" in
        nodejs) command -v node >/dev/null && continue ;;
        npm) command -v npm >/dev/null && continue ;;
        esac
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

fetch_assets() {
    local assets="$TARN_ROOT/assets"
    if [ ! -f "$assets/node_modules/.package-lock.json" ] ||
        [ "$assets/package-lock.json" -nt "$assets/node_modules/.package-lock.json" ]; then
        (cd "$assets" && npm ci --no-audit --no-fund --loglevel=error)
    fi
}

# build_tarn [build dir] [extra cmake arguments...]: everything, or only the targets named in
# TARN_BUILD_TARGETS (blank-separated).
build_tarn() {
    local build_dir="${1:-$TARN_BUILD}"
    shift || true
    if [ ! -f "$build_dir/build.ninja" ]; then
        cmake -S "$TARN_ROOT" -B "$build_dir" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@"
    fi
    local targets=()
    for target in ${TARN_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
    cmake --build "$build_dir" "${targets[@]}"
}

# bootstrap [target...]: installs what is missing and builds the targets (default: everything).
bootstrap() {
    export CCACHE_BASEDIR="$TARN_ROOT" CCACHE_NOHASHDIR=1
    install_missing_packages
    fetch_assets
    TARN_BUILD_TARGETS="$*" build_tarn "$TARN_BUILD"
}

# The fuzz targets: fuzz/<topic>/fuzz_<name>.cpp builds fuzz_<topic>_<name>, whose corpus is
# fuzz/<topic>/corpus/<name>. Fills the associative array FUZZ_CORPORA (target -> corpus).
find_fuzz_targets() {
    declare -gA FUZZ_CORPORA=()
    local source name topic
    for source in "$TARN_ROOT"/fuzz/*/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        topic=$(basename "$(dirname "$source")")
        FUZZ_CORPORA["fuzz_${topic}_${name#fuzz_}"]="$TARN_ROOT/fuzz/$topic/corpus/${name#fuzz_}"
    done
}

# configure_fuzz_build DIR: the clang build of the fuzz targets, once.
configure_fuzz_build() {
    if [ ! -f "$1/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$TARN_ROOT" -B "$1" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
            -DTARN_FUZZ=ON -DTARN_BENCH=OFF
    fi
}
