#!/bin/sh
# Builds the program in a scratch directory the ways users and packagers do:
#   alone   with -DBUILD_TESTING=OFF, while GoogleTest, pkg-config and
#           libvterm are hidden from CMake: the program needs none of them;
#   hidden  with the tests on and those packages hidden: one clear message
#           names the packages and -DBUILD_TESTING=OFF;
#   hardened  as Release with Debian's hardening flags and warnings as errors.
set -eu
source_dir="$1"
what="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hide="-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON"
case "$what" in
alone)
    cmake -S "$source_dir" -B "$work/b" -DBUILD_TESTING=OFF $hide >"$work/log" 2>&1 ||
        { cat "$work/log"; exit 1; }
    cmake --build "$work/b" -j 2 >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    "$work/b/bivisor" --version
    ;;
hidden)
    if cmake -S "$source_dir" -B "$work/b" $hide >"$work/log" 2>&1; then
        echo "configured although the tests' packages are missing"; exit 1
    fi
    grep -q "^The tests need the Debian packages libgtest-dev pkg-config libvterm-dev: .* -DBUILD_TESTING=OFF" \
        "$work/log" || { cat "$work/log"; exit 1; }
    echo "clear message"
    ;;
hardened)
    CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
        cmake -S "$source_dir" -B "$work/b" -DCMAKE_BUILD_TYPE=Release -DBIVISOR_WERROR=ON \
        >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    cmake --build "$work/b" -j 2 >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
    "$work/b/bivisor" --version
    ;;
esac
