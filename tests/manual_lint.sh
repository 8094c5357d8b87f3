#!/bin/sh
# The manual page renders with every groff warning enabled and none appears.
set -eu
out=$(groff -ww -z -man "$1" 2>&1)
[ -z "$out" ] || { echo "$out"; exit 1; }
echo "manual page renders without warnings"
