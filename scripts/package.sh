#!/usr/bin/env bash
# Builds the Debian package tarn_<version>_<arch>.deb from a Release build in build-release/;
# the package lands in build-release/package/.
source "$(dirname "${BASH_SOURCE[0]}")/bootstrap.sh"
export CCACHE_BASEDIR="$TARN_ROOT" CCACHE_NOHASHDIR=1
APT_PACKAGES+=(lintian)
install_missing_packages
fetch_assets

release="$TARN_ROOT/build-release"
if [ ! -f "$release/build.ninja" ]; then
    cmake -S "$TARN_ROOT" -B "$release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DTARN_BENCH=OFF
fi
# Only what is installed: the program, its data, catalogues and desktop files.
cmake --build "$release" --target tarn
(cd "$release" && cpack -G DEB)
ls -l "$release"/package/tarn_*.deb
# The package's own test: its files, its dependencies and lintian's verdict.
ctest --test-dir "$release" -R '^package_deb$' --output-on-failure
