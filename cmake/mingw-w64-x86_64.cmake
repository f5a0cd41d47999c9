# Cross build for 64-bit Windows with MinGW-w64 on Debian; the programs run under Wine.
# Usage: cmake -S . -B build-win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZF_MINGW_TRIPLET x86_64-w64-mingw32)
# The posix-threads variant of the compilers, so that std::thread and std::mutex exist.
set(CMAKE_C_COMPILER ${ZF_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZF_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZF_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZF_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything the runtime needs goes into the .exe, so Wine finds no DLL missing.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test programs (add_test, try_run) run through Wine in a prefix of the build folder's own.
# Console programs need no display; without DISPLAY Wine opens no window either.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(ZF_WINE_PROGRAM NAMES wine wine64 wine-stable)
  if(ZF_WINE_PROGRAM)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        env -u DISPLAY WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES=mscoree,mshtml=
        WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
        ${ZF_WINE_PROGRAM})
  endif()
endif()
