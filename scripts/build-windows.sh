#!/usr/bin/env bash
# Cross-builds the Windows program on Debian 12 with mingw-w64:
#   1. installs what is missing (mingw-w64 posix, zlib for mingw, Wine, the host Qt tools,
#      wixl and msitools for the installer, ImageMagick for scripts/test-windows.sh);
#   2. builds Qt 6 qtbase and libxlsxwriter for Windows from Debian's source packages, once, into
#      ~/.cache/dravolin (or $DRAVOLIN_CACHE); later runs reuse it;
#   3. builds Dravolin.exe and the tests that run on Windows into build-windows/
#      (or $BUILD_DIR) with cmake/mingw-w64-x86_64.cmake;
#   4. collects the .exe, the DLLs it imports and the Qt plugins, stripped of debug sections
#      and symbols, into build-windows/Dravolin/ and build-windows/Dravolin-<version>-win64.zip;
#   5. packs that folder into the installer build-windows/Dravolin-<version>-win64.msi
#      (scripts/build-msi.sh).
# Options: --libs-only (stop after step 2), --no-tests (only the program).
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

qt_only=0
with_tests=ON
for arg in "$@"; do
  case "$arg" in
    --libs-only) qt_only=1 ;;
    --no-tests) with_tests=OFF ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

triplet=x86_64-w64-mingw32
jobs="${JOBS:-$(nproc)}"
cache="${DRAVOLIN_CACHE:-$HOME/.cache/dravolin}"
build="${BUILD_DIR:-build-windows}"
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

log() { printf '[build-windows] %s\n' "$*"; }

# --- 1. packages -------------------------------------------------------------------------
scripts/install-deps.sh
# fonts-wine: Wine's own Tahoma and the other fonts of a Windows desktop, so that the program
# (and its layout tests) under Wine draw with the fonts it was made for, not a serif fallback.
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  libz-mingw-w64-dev libwine-dev wine wine64 fonts-wine dpkg-dev zip wixl msitools imagemagick
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- 2. Qt for Windows -------------------------------------------------------------------
host_qt_version="$(dpkg-query -W -f='${Version}' qt6-base-dev)" # e.g. 6.4.2+dfsg-10
# The source package's version: a binary-only rebuild adds "+bN" to the binary's.
host_qt_source="$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
qt_version="${host_qt_version%%+*}"
qt_version="${qt_version%%-*}"
# The folder names the module set: a build with other modules goes into a folder of its own,
# so a machine whose cache holds an older set builds the new one once.
qt_modules="core-gui-widgets-test-network-printsupport"
qt_prefix="$cache/qt-$qt_version-mingw64-$qt_modules"

# Source packages come from the same archive as the binary ones: turn on deb-src for the
# configured Debian suites (idempotent; only when no deb-src entry exists yet).
enable_deb_src() {
  if grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ || grep -qs '^deb-src ' /etc/apt/sources.list; then
    return
  fi
  log "enabling deb-src entries"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  fi
  if grep -qs '^deb ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $SUDO tee /etc/apt/sources.list.d/dravolin-deb-src.list >/dev/null
  fi
  $SUDO apt-get update -qq
}

# The source package PACKAGE=VERSION unpacked into SRC, through the folder WORK; once (kept
# in the cache). Says why when apt cannot fetch it.
unpack_source() { # WORK PACKAGE VERSION SRC
  local work="$1" package="$2" version="$3" src="$4"
  [ -f "$src/CMakeLists.txt" ] && return
  enable_deb_src
  log "fetching the source of $package $version"
  rm -rf "$work/${package}"_* "$src"
  if ! (cd "$work" && apt-get source --download-only "$package=$version" >"$work/fetch.log" 2>&1); then
    tail -20 "$work/fetch.log" >&2
    log "could not fetch the source package $package=$version"
    exit 1
  fi
  (cd "$work" && dpkg-source -x "${package}"_*.dsc "$src" >/dev/null 2>&1)
}

# Configures, builds and installs the CMake project in SRC for Windows into PREFIX, through
# WORK/build; the further arguments go to the configure step. A failed step shows the end
# of its log. The prefix is then marked complete with VERSION.
build_for_windows() { # WORK SRC PREFIX VERSION CMAKE-ARGS...
  local work="$1" src="$2" prefix="$3" version="$4"
  shift 4
  rm -rf "$work/build" "$prefix"
  cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >"$work/configure.log" 2>&1 || {
    tail -40 "$work/configure.log"
    exit 1
  }
  cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 || {
    grep -m20 -B2 -A8 'error' "$work/build.log" || tail -40 "$work/build.log"
    exit 1
  }
  cmake --install "$work/build" >/dev/null
  echo "$version" >"$prefix/.dravolin-complete"
  rm -rf "$work/build"
}

build_qt() {
  local work="$cache/qt-build"
  local src="$work/qtbase-$qt_version"
  mkdir -p "$work"
  unpack_source "$work" qt6-base "$host_qt_source" "$src"
  # Debian's source leaves out the Wintab headers; Wine's development package has them.
  # Its wintab.h takes three macros from Wine's own headers: given here.
  mkdir -p "$src/src/3rdparty/wintab"
  {
    cat <<'PROLOGUE'
/* Wine's wintab.h (libwine-dev, LGPL) with the macros it expects from Wine's headers. */
#include <windows.h>
#ifndef API
#define API WINAPI
#endif
#ifndef WINELIB_NAME_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(name) name##W
#else
#define WINELIB_NAME_AW(name) name##A
#endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
PROLOGUE
    cat /usr/include/wine/wine/windows/wintab.h
  } >"$src/src/3rdparty/wintab/wintab.h"
  cp /usr/include/wine/wine/windows/pktdef.h "$src/src/3rdparty/wintab/"

  log "building Qt $qt_version for Windows into $qt_prefix (takes a while the first time)"
  # Only what the program uses: Core, Gui, Widgets, Test, Network (QLocalServer/QLocalSocket
  # for the one running copy per data folder; no TLS), PrintSupport (print and PDF) and the
  # platform plugins. The host's
  # Qt provides moc, rcc and uic. No ICU (the program has its own Windows-1251 table), no
  # OpenGL (INPUT_opengl=no: FEATURE_opengl=OFF would leave dynamic OpenGL on and break
  # the Windows plugin), Direct2D as it comes (turning it off breaks the plugin's link);
  # Windows' own fonts and text shaping (no FreeType, no HarfBuzz); PNG pictures only.
  build_for_windows "$work" "$src" "$qt_prefix" "$host_qt_version" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DINPUT_opengl=no \
    -DFEATURE_icu=OFF \
    -DFEATURE_network=ON -DFEATURE_sql=OFF -DFEATURE_dbus=OFF \
    -DFEATURE_printsupport=ON -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_openssl=OFF -DFEATURE_vulkan=OFF \
    -DFEATURE_system_zlib=OFF \
    -DFEATURE_harfbuzz=OFF -DFEATURE_freetype=OFF -DFEATURE_jpeg=OFF
}

# libxlsxwriter (the spreadsheet export): the same way, a static library from Debian's
# source package, with its own copy of minizip and the mingw zlib.
host_xlsx_version="$(dpkg-query -W -f='${Version}' libxlsxwriter-dev)" # e.g. 1.1.4-2+b1
host_xlsx_source="$(dpkg-query -W -f='${source:Version}' libxlsxwriter-dev)" # e.g. 1.1.4-2
xlsx_prefix="$cache/xlsxwriter-${host_xlsx_version%%-*}-mingw64"
build_xlsxwriter() {
  local work="$cache/xlsx-build"
  local src="$work/src"
  mkdir -p "$work"
  unpack_source "$work" libxlsxwriter "$host_xlsx_source" "$src"
  log "building libxlsxwriter for Windows into $xlsx_prefix"
  build_for_windows "$work" "$src" "$xlsx_prefix" "$host_xlsx_version" \
    -DBUILD_SHARED_LIBS=OFF -DUSE_SYSTEM_MINIZIP=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF
}
if [ ! -f "$xlsx_prefix/.dravolin-complete" ]; then
  build_xlsxwriter
fi

if [ ! -f "$qt_prefix/.dravolin-complete" ]; then
  start=$(date +%s)
  build_qt
  log "Qt built in $(($(date +%s) - start)) s"
else
  log "Qt for Windows from the cache: $qt_prefix"
fi
[ "$qt_only" = 1 ] && exit 0

# --- 3. the program and its tests ----------------------------------------------------------
# Only Boost's headers are used; the host's serve (they are the same for every target), seen
# through a folder of their own so the host's other headers stay out of the Windows build.
boost_dir="$cache/boost-headers/include"
mkdir -p "$boost_dir"
ln -sfn /usr/include/boost "$boost_dir/boost"

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$repo}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
export DRAVOLIN_WINDOWS_PREFIXES="$qt_prefix;$xlsx_prefix"
# pkg-config answers for Windows only: the libraries built above.
export PKG_CONFIG_LIBDIR="$xlsx_prefix/lib/pkgconfig"
unset PKG_CONFIG_PATH
log "building the program into $build"
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$qt_prefix" \
  -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBoost_INCLUDE_DIR="$boost_dir" -DBoost_NO_BOOST_CMAKE=ON \
  -DDRAVOLIN_TESTS="$with_tests" -DDRAVOLIN_BENCH=OFF >/dev/null
cmake --build "$build" --parallel "$jobs"

# --- 4. the folder to hand out --------------------------------------------------------------
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
dist="$build/Dravolin"
log "collecting $dist"
rm -rf "$dist"
mkdir -p "$dist/platforms" "$dist/styles" "$dist/imageformats" "$dist/translations" "$dist/sample"
cp "$build/src/Dravolin.exe" "$dist/"
cp "$qt_prefix/plugins/platforms/qwindows.dll" "$dist/platforms/"
for kind in styles imageformats printsupport; do
  if compgen -G "$qt_prefix/plugins/$kind/*.dll" >/dev/null; then
    mkdir -p "$dist/$kind"
    cp "$qt_prefix/plugins/$kind/"*.dll "$dist/$kind/"
  fi
done
# Qt's own texts (the stock buttons) in Russian; the .qm files are the same on every system.
cp /usr/share/qt6/translations/qtbase_ru.qm "$dist/translations/"
cp resources/sample/price.xml "$dist/sample/"

# Qt 6.4 has no windeployqt: follow the imports of every .exe and .dll in the folder and
# copy each DLL found among the cross-built ones; the rest are Windows' own.
dll_dirs=(
  "$qt_prefix/bin"
  "$(dirname "$("$triplet-g++-posix" -print-file-name=libstdc++-6.dll)")"
  "/usr/$triplet/lib"
)
scripts/windows-dlls.sh "$dist" "${dll_dirs[@]}"
# What is handed out keeps no debug sections and no symbol table: Windows' loader needs
# neither (the copies only: the build folder's executables, which the tests run, keep theirs).
size_before="$(du -sk "$dist" | cut -f1)"
find "$dist" -type f \( -iname '*.exe' -o -iname '*.dll' \) -exec "$triplet-strip" --strip-unneeded {} +
log "stripped: $((size_before / 1024)) MB -> $(($(du -sk "$dist" | cut -f1) / 1024)) MB"

zip_name="Dravolin-$version-win64.zip"
rm -f "$build/$zip_name"
(cd "$build" && zip -qr "$zip_name" Dravolin)

# --- 5. the installer -------------------------------------------------------------------------
scripts/build-msi.sh "$dist" "$version" "$build/Dravolin-$version-win64.msi"
log "done: $dist, $build/$zip_name and $build/Dravolin-$version-win64.msi"
