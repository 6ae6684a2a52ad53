#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, when missing.
# Tests that use a tool from outside the tree (openssl, Pillow, djpeg, the
# fonts, clang-format) skip without it on a developer's machine but
# fail under CI, so every such tool is listed here. The DXT encoder's
# benchmark compares with stb_dxt and libsquish, the path obstacle benchmark
# with Recast/Detour, the terrain's segment benchmark with Embree.
set -eu

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev lld ccache pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libfreetype-dev fonts-dejavu-core
          libegl-mesa0 libgl1-mesa-dri
          zlib1g-dev libssl-dev libgmp-dev openssl
          lldb-14 desktop-file-utils
          python3 clang-format
          python3-pil libjpeg-turbo-progs
          xvfb libx11-dev
          libstb-dev libsquish-dev librecast-dev libembree-dev"

missing=""
# lame encodes the game's sounds (the build fails without it) and, with
# mpg123, makes the layer III decoder's corpus and its reference;
# libopenal-dev gives the sound mixer's benchmark its comparison,
# libmeshoptimizer-dev the mesh reducer's and libcgal-dev the zones'.
for package in $PACKAGES lame mpg123 libopenal-dev libmeshoptimizer-dev libcgal-dev; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
[ -z "$missing" ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing:$missing"
$SUDO apt-get update -q
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $missing
