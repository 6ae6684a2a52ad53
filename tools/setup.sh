#!/bin/sh
# Installs the Debian 12 packages the build and the tests need, when missing.
set -eu

PACKAGES="cmake ninja-build g++ clang libclang-rt-14-dev ccache pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev
          libsdl2-dev libfreetype-dev fonts-dejavu-core
          libegl-mesa0 libgl1-mesa-dri
          zlib1g-dev libssl-dev libgmp-dev
          lldb-14 desktop-file-utils
          python3 clang-format
          python3-pil libjpeg-turbo-progs
          xvfb libx11-dev"

missing=""
for package in $PACKAGES; do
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
