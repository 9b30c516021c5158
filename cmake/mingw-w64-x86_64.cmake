# Cross-building the command line for 64-bit Windows with Debian's MinGW-w64
# (the posix thread model, which std::thread needs). Everything is linked
# statically, so the one meshferry.exe runs on a plain Windows 10 or 11.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and programs built here run under Wine (ctest prefixes them with this).
find_program(MESHFERRY_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(MESHFERRY_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MESHFERRY_WINE})
endif()
