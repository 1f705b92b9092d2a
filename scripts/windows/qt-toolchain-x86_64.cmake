# Toolchain for building Qt itself for 64-bit Windows (scripts/build-qt-windows.sh). Kept apart
# from cmake/mingw-w64-*.cmake on purpose: the Qt cache is keyed on this file, so edits to the
# project's own toolchain do not cost a Qt rebuild, and Qt's DLLs are not linked with -static.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# The posix threads flavour: the project's code uses std::thread, and its runtime DLLs must be
# the same ones Qt links against.
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Libraries and headers from the mingw root only, so that nothing of the Linux host (zlib,
# libpng, freetype...) leaks into a Windows build; Qt takes its bundled copies instead.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
