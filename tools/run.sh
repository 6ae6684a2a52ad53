#!/bin/sh
# Installs what is missing, builds the client and starts it.
set -eu
cd "$(dirname "$0")/.."
sh tools/setup.sh
cmake --preset default
cmake --build --preset default --target kestrune
exec ./build/default/game/kestrune "$@"
