#!/bin/sh
# Makes the Debian package from the build in $1, unpacks it into a scratch
# root, checks what it declares and runs the binary from it.
set -eu
build="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >/dev/null
deb=$(ls "$work"/out/*.deb)
dpkg-deb -f "$deb" Depends | grep -q "libncursesw6" ||
    { echo "no dependency on the ncurses runtime: $(dpkg-deb -f "$deb" Depends)"; exit 1; }
for runtime in libelf1 libarchive13; do
    dpkg-deb -f "$deb" Depends | grep -q "$runtime" ||
        { echo "no dependency on $runtime: $(dpkg-deb -f "$deb" Depends)"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
test -f "$work/root/usr/share/man/man1/bivisor.1" || { echo "no manual page"; exit 1; }
test -x "$work/root/usr/bin/git-bivisor" || { echo "no git-bivisor"; exit 1; }
test -f "$work/root/usr/share/bash-completion/completions/bivisor" ||
    { echo "no bash completion"; exit 1; }
test -f "$work/root/usr/share/zsh/vendor-completions/_bivisor" || { echo "no zsh completion"; exit 1; }
version=$("$work/root/usr/bin/bivisor" --version)
[ "$version" = "bivisor v1.0.4" ] || { echo "unexpected version: $version"; exit 1; }
echo "package $(basename "$deb") installs and runs"
