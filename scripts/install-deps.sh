#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins qt6-translations-l10n libgl-dev
  libboost1.81-dev zlib1g-dev libxlsxwriter-dev
  fonts-dejavu-core xvfb xauth python3-xlib util-linux iproute2
  poppler-utils libreoffice-writer-nogui libreoffice-calc-nogui
  python3-gi gir1.2-atspi-2.0 at-spi2-core dbus dbus-bin
)
case "${1:-}" in
  --fuzz) packages+=(clang-14 libclang-rt-14-dev) ;;
  # scripts/package-deb.sh: cpack's dependency lookup (dpkg-shlibdeps), lintian.
  --package) packages+=(dpkg-dev file lintian desktop-file-utils) ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
