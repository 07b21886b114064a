# Cross build for 64-bit Windows with mingw-w64; tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VRILLANE_MINGW_PREFIX x86_64-w64-mingw32)
# The -posix compilers: their std::thread and std::mutex are what GoogleTest needs.
set(CMAKE_C_COMPILER ${VRILLANE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VRILLANE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VRILLANE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VRILLANE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static runtime (and winpthread), so the .exe runs under Wine without the
# compiler's DLLs on its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(VRILLANE_WINE NAMES wine wine64 PATHS /usr/bin /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VRILLANE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VRILLANE_WINE})
endif()
