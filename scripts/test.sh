#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/check-format.sh
scripts/check-layers.sh
scripts/build.sh
build="${BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure --timeout 900 -j2)
# The Debian package from the same build folder, checked and run through lintian.
BUILD_DIR="$build" scripts/package-deb.sh
