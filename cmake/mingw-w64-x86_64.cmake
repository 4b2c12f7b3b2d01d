# Cross compiling for 64-bit Windows with Debian's mingw-w64 (posix threads variant, which
# std::thread and std::mutex need). Used by scripts/build-windows.sh for Qt and the program.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DRAVOLIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DRAVOLIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DRAVOLIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${DRAVOLIN_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${DRAVOLIN_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DRAVOLIN_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers for Windows come from the mingw sysroot and from the prefixes on
# CMAKE_PREFIX_PATH (the cross-built Qt); programs run during the build are the host's.
# DRAVOLIN_WINDOWS_PREFIXES (environment, ';'-separated) adds the folders of libraries built
# for Windows here, such as Qt.
set(CMAKE_FIND_ROOT_PATH /usr/${DRAVOLIN_MINGW_TRIPLET} $ENV{DRAVOLIN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables are run through Wine when ctest or CMake needs to run one.
find_program(DRAVOLIN_WINE NAMES wine wine64)
if(DRAVOLIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DRAVOLIN_WINE})
endif()
