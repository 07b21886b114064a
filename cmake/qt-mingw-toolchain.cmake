# Toolchain for cross-building Qt itself for 64-bit Windows with mingw-w64
# (see scripts/build-qt-mingw.sh). A copy is kept inside the built Qt, whose
# own lib/cmake/Qt6/qt.toolchain.cmake loads it for every project built
# against that Qt.
#
# Unlike cmake/mingw-w64.cmake, this one links the compiler runtime
# dynamically: every Qt DLL and the program must share one libstdc++ and one
# winpthread, so libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll
# are shipped next to the .exe.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The -posix compilers: Qt's threads need std::thread and std::mutex.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Find Windows headers and libraries only in the mingw-w64 sysroot, never
# the Linux ones; tools still come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
