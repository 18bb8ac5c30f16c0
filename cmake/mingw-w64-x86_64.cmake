# Cross build for 64-bit Windows with mingw-w64 (posix thread model, for
# std::thread and std::mutex), linked statically so the programs need no DLLs
# beside them. The libraries Debian ships for Linux only come from
# scripts/win_deps.sh; its prefix is ADRBRIDGE_WIN_DEPS (the windows preset
# passes it), or the environment's ADRBRIDGE_WIN_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

if(NOT ADRBRIDGE_WIN_DEPS AND DEFINED ENV{ADRBRIDGE_WIN_DEPS})
  set(ADRBRIDGE_WIN_DEPS $ENV{ADRBRIDGE_WIN_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${ADRBRIDGE_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config finds the Windows builds only, never the host's .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${ADRBRIDGE_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Test discovery and ctest run the programs under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine_run.sh)
