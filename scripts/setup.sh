#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the demo need, only when missing; packages
# named as arguments too (scripts/package-test.sh names the packaging tools).
set -euo pipefail

packages=(
    qt6-base-dev qt6-base-dev-tools qtkeychain-qt6-dev libpcre2-dev libxml2-dev libssl-dev zlib1g-dev libarchive-dev
    libgtest-dev libgmock-dev libbenchmark-dev cmake ninja-build pkg-config g++ clang-format
    xvfb xauth imagemagick gnome-keyring dbus-daemon dbus-x11 libgl-dev libxcb1-dev groff-base
    at-spi2-core python3-gi gir1.2-atspi-2.0
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
