# Shared by the mingw-w64 toolchain files; DARVELON_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${DARVELON_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DARVELON_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DARVELON_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${DARVELON_MINGW_TRIPLE})
# A Qt for Windows (scripts/build-qt-windows.sh prints its prefix) is a second root: packages are
# looked up only under roots, and the Linux Qt must never be found instead. Read from the
# environment too, because try_compile projects see only what is passed on to them.
if(NOT DARVELON_QT_WINDOWS_PREFIX AND DEFINED ENV{DARVELON_QT_WINDOWS_PREFIX})
  set(DARVELON_QT_WINDOWS_PREFIX "$ENV{DARVELON_QT_WINDOWS_PREFIX}")
endif()
if(DARVELON_QT_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${DARVELON_QT_WINDOWS_PREFIX}")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES DARVELON_QT_WINDOWS_PREFIX)
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Self-contained programs: no libstdc++, libgcc or winpthread DLL has to travel with them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
