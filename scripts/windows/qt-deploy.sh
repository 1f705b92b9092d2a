#!/usr/bin/env bash
# Puts the DLLs a Darvelon window needs at run time next to its .exe, for a zip or for wine:
#   scripts/windows/qt-deploy.sh QT_PREFIX DEST_DIR [EXE_OR_DLL...]
# QT_PREFIX is what scripts/build-qt-windows.sh printed. The list is fixed on purpose: a zip
# holds what we chose, not whatever a prefix happens to contain. Given programs, it then checks
# that every DLL they (and the copied DLLs) import from Qt or the toolchain is in DEST_DIR, so a
# module added to the program without being added here fails now instead of on a user's machine.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 QT_PREFIX DEST_DIR [EXE_OR_DLL...]" >&2
  exit 2
fi
qt=$1 dest=$2
shift 2
cxx=x86_64-w64-mingw32-g++-posix
objdump=x86_64-w64-mingw32-objdump

qt_files=(bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll
          plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll)
# Qt's DLLs are linked against the toolchain's shared C++ runtime and threads library.
runtime_files=(libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)

mkdir -p "$dest/platforms" "$dest/styles"
for f in "${qt_files[@]}"; do
  [ -f "$qt/$f" ] || { echo "qt-deploy: $qt/$f is missing; is $qt a Qt prefix for Windows?" >&2; exit 1; }
  case $f in
    plugins/*) cp "$qt/$f" "$dest/${f#plugins/}" ;;  # platforms/ and styles/ beside the .exe
    *) cp "$qt/$f" "$dest/" ;;
  esac
done
runtime_dirs=()
for f in "${runtime_files[@]}"; do
  path=$("$cxx" -print-file-name="$f")
  # The compiler echoes the bare name back when it has no such file.
  [ -f "$path" ] || { echo "qt-deploy: $cxx has no $f" >&2; exit 1; }
  cp "$path" "$dest/"
  runtime_dirs+=("$(dirname "$path")")
done

[ $# -gt 0 ] || exit 0
# A DLL that Qt or the toolchain provides but DEST_DIR lacks would fail to load on Windows.
# Windows' own DLLs are none of those, so they need no list here.
missing=0
for binary in "$@" "$dest"/*.dll "$dest"/platforms/*.dll "$dest"/styles/*.dll; do
  while read -r dll; do
    [ -e "$dest/$dll" ] && continue
    for dir in "$qt/bin" "${runtime_dirs[@]}"; do
      if [ -e "$dir/$dll" ]; then
        echo "qt-deploy: $(basename "$binary") needs $dll, which is not deployed" >&2
        missing=1
        break
      fi
    done
  done < <("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
done
exit "$missing"
