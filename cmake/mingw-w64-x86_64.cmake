# Cross-builds for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# model, for std::thread and friends), and runs what it builds under wine64:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No runtime DLLs to carry along: libgcc, libstdc++ and winpthread go into
# each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Debian puts the 64-bit loader outside PATH.
find_program(PIXLOOM_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(PIXLOOM_WINE NAMES wine64 wine)
if(PIXLOOM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PIXLOOM_WINE})
endif()
