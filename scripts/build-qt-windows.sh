#!/usr/bin/env bash
# Builds Qt 6 (Core, Gui, Widgets, the windows platform plugin and the windowsvista style) for
# 64-bit Windows with Debian's mingw-w64, from Debian's own qt6-base source package: no Qt
# binaries for Windows come from anywhere but this machine, and only apt downloads anything.
#
# The result is cached in ~/.cache/darvelon/qt6-windows-<version>-<key>/, where the key hashes
# the configure line, the patches, the toolchain file and the compiler's version; a complete
# prefix is reused as it is. The prefix's path is the last line on stdout:
#   prefix=$(scripts/build-qt-windows.sh | tail -n1)
# Everything else goes to stderr. A failed or interrupted build keeps its work folder beside the
# prefix and resumes there. Jobs default to 2 (DARVELON_JOBS overrides); on a shared machine run
# it under nice -n 19 ionice -c3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=${DARVELON_JOBS:-2}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/darvelon

log() { echo "build-qt-windows: $*" >&2; }

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    log "needs root for apt-get (no sudo here): run it as root once"
    exit 1
  fi
  as_root=(sudo)
fi

# --- What this Qt is: the cache key -------------------------------------------------------------
# Only what changes the binaries goes into the key: the configure line (without the prefix and
# the folders, which follow from the key), the patches, the toolchain file and the compiler.
toolchain=$here/windows/qt-toolchain-x86_64.cmake
patches=("$here"/windows/qt-*.patch)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
configure_args=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  # moc, rcc and uic run on this machine: Debian's own, of the same version as the sources.
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$multiarch/cmake"
  -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_BENCHMARKS=OFF
  # The window needs Core, Gui and Widgets only; everything else would only lengthen the build.
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
  # OpenGL is off through INPUT_opengl, as configure's -no-opengl does it: FEATURE_opengl alone
  # leaves Windows' dynamic OpenGL on, which the windows plugin then fails to compile.
  -DINPUT_opengl=no -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_icu=OFF -DFEATURE_zstd=OFF -DFEATURE_glib=OFF
  -DFEATURE_androiddeployqt=OFF  # Debian's cross.patch turns it on for every cross build
  # Debian's tarball drops src/3rdparty/wintab (not free), which tablet events need.
  -DFEATURE_tabletevent=OFF
  # Direct2D brings a second platform plugin and the DirectWrite font engine, which only colour
  # emoji and explicit hinting preferences use; GDI draws all other text. Without it the build
  # is shorter, and the windows plugin needs qt-directwrite-needs-direct2d.patch.
  -DFEATURE_direct2d=OFF
  # Bundled copies, never the Linux host's libraries.
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_doubleconversion=OFF
  -DFEATURE_system_libb2=OFF -DFEATURE_pkg_config=OFF
)

host_qt_version() {  # the qt6-base source version of the host's moc/rcc/uic, or nothing
  dpkg-query -W -f='${db:Status-Abbrev} ${source:Version}' qt6-base-dev-tools 2>/dev/null |
    sed -n 's/^ii *//p'
}
cache_key() {
  {
    printf '%s\n' "${configure_args[@]}"
    cat "${patches[@]}" "$toolchain"
    x86_64-w64-mingw32-g++-posix --version 2>/dev/null | head -n 1 || echo "no compiler"
  } | sha256sum | cut -c1-12
}
prefix_for() {  # prefix_for VERSION
  echo "$cache/qt6-windows-${1//[:~]/_}-$(cache_key)"
}
stamp=.darvelon-qt-complete  # written last: a prefix without it is an interrupted install

# A complete prefix is all there is to do; nothing is installed or downloaded then.
version=$(host_qt_version)
if [ -n "$version" ] && [ -f "$(prefix_for "$version")/$stamp" ]; then
  prefix_for "$version"
  exit 0
fi

# --- Debian packages ----------------------------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  qt6-base-dev-tools qt6-base-dev  # host tools, and the CMake packages that describe them
  cmake ninja-build perl           # Qt 6.4 generates its headers with a Perl script
  dpkg-dev xz-utils zstd patch     # apt-get source and dpkg-source, whatever the compression
)
. "$here/lib/packages.sh"
# stdout carries only the prefix.
ensure_packages "Building Qt for Windows" "${packages[@]}" >&2

# Source packages need deb-src entries, which Debian's images leave out. They are made from the
# host's own Debian entries, so the sources come from the mirror and suites that the installed
# binaries came from; third-party repositories are left alone (most publish no sources).
srcfile=/etc/apt/sources.list.d/darvelon-deb-src
debian_uri='/debian(-security)?/?$'
make_deb_src() {
  local tmp deb822 oneline
  tmp=$(mktemp -d)
  # deb822 stanzas of type deb, copied whole (Signed-By, Enabled and all) but as deb-src.
  deb822=(/etc/apt/sources.list.d/*.sources)
  [ -e "${deb822[0]}" ] && awk -v uri="$debian_uri" '
    function flush() { if (n && isdeb && isdebian) { for (i = 1; i <= n; i++) print buf[i]; print "" }
                       n = 0; isdeb = 0; isdebian = 0 }
    /^[[:space:]]*$/ { flush(); next }
    /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) isdeb = 1; buf[++n] = "Types: deb-src"; next }
    /^URIs:/ { for (i = 2; i <= NF; i++) if ($i ~ uri) isdebian = 1 }
    { buf[++n] = $0 }
    END { flush() }' "${deb822[@]}" >"$tmp/sources"
  # One-line entries, for hosts that still use sources.list.
  oneline=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
  for f in "${oneline[@]}"; do [ -f "$f" ] && cat "$f"; done |
    awk -v uri="$debian_uri" '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/ && $i !~ /=/) break
                                            if ($i ~ uri) { $1 = "deb-src"; print } }' >"$tmp/list" || true
  if [ ! -s "$tmp/sources" ] && [ ! -s "$tmp/list" ]; then
    rm -rf "$tmp"
    log "found no Debian entry in /etc/apt to derive deb-src entries from; add one by hand"
    exit 1
  fi
  [ -s "$tmp/sources" ] && "${as_root[@]}" cp "$tmp/sources" "$srcfile.sources"
  [ -s "$tmp/list" ] && "${as_root[@]}" cp "$tmp/list" "$srcfile.list"
  rm -rf "$tmp"
  log "added deb-src entries: $(echo "$srcfile".*)"
}
has_sources() { apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Version:'; }
if ! has_sources; then
  # Only files apt reads count: Debian's images keep disabled copies under other names.
  if ! grep -Eqs '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
       /etc/apt/sources.list.d/*.sources; then
    make_deb_src
  fi
  "${as_root[@]}" apt-get update -qq >&2
  # Stale lists are mended by the update; deb-src entries of some other repository are not.
  if ! has_sources && [ ! -e "$srcfile.sources" ] && [ ! -e "$srcfile.list" ]; then
    make_deb_src
    "${as_root[@]}" apt-get update -qq >&2
  fi
  has_sources || { log "apt knows no qt6-base source package even after apt-get update"; exit 1; }
fi

# --- Sources ------------------------------------------------------------------------------------
# The host's moc, rcc and uic must be the very version being built, so the source version is
# the installed qt6-base-dev-tools' (apt's candidate unless someone held it back).
version=$(host_qt_version)
[ -n "$version" ] || { log "qt6-base-dev-tools is not installed"; exit 1; }
prefix=$(prefix_for "$version")
work=$cache/build-$(basename "$prefix")  # kept when a step fails, so that a rerun resumes
mkdir -p "$cache" "$work"
# One build per key at a time; a second caller waits, then finds the prefix complete.
exec 9>"$work.lock"
flock 9
if [ -f "$prefix/$stamp" ]; then
  echo "$prefix"
  exit 0
fi
log "building Qt $version for 64-bit Windows into $prefix (work in $work)"
started=$SECONDS

if [ ! -d "$work/src" ]; then
  rm -rf "$work/download" "$work/src.partial"
  mkdir -p "$work/download"
  # As the caller: nothing here needs root. apt checks the .dsc against the signed Sources index.
  # As root, apt downloads as its own unprivileged user, which must be able to write there.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work/download"; fi
  (cd "$work/download" && apt-get source --download-only -qq "qt6-base=$version" >&2)
  dsc=("$work"/download/qt6-base_*.dsc)
  [ -f "${dsc[0]}" ] || { log "apt-get source brought no .dsc"; exit 1; }
  # Every file against the .dsc's SHA-256 list, before anything is unpacked. dpkg-source checks
  # them again (it is not given --no-check); it also checks the signature where a keyring is.
  awk '/^Checksums-Sha256:/ { in_list = 1; next } /^[^ ]/ { in_list = 0 }
       in_list && NF == 3 { print $1 "  " $3 }' "${dsc[0]}" >"$work/download/SHA256SUMS"
  [ "$(wc -l <"$work/download/SHA256SUMS")" -ge 2 ] ||
    { log "the .dsc lists no SHA-256 checksums for its tarballs"; exit 1; }
  (cd "$work/download" && sha256sum --strict --quiet -c SHA256SUMS) >&2
  dpkg-source --require-strong-checksums -x "${dsc[0]}" "$work/src.partial" >"$work/unpack.log" 2>&1 ||
    { cat "$work/unpack.log" >&2; exit 1; }
  for p in "${patches[@]}"; do
    log "applying $(basename "$p")"
    patch -d "$work/src.partial" -p1 --forward --batch --no-backup-if-mismatch <"$p" >&2
  done
  mv "$work/src.partial" "$work/src"  # only now complete: a rerun unpacks again otherwise
  rm -rf "$work/download"
fi

# --- Build --------------------------------------------------------------------------------------
if [ ! -f "$work/build/build.ninja" ]; then
  log "configuring (log: $work/configure.log)"
  mkdir -p "$work/build"
  cmake -S "$work/src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_INSTALL_PREFIX="$prefix" "${configure_args[@]}" >"$work/configure.log" 2>&1 ||
    { tail -n 40 "$work/configure.log" >&2; rm -f "$work/build/build.ninja"; exit 1; }
fi
log "building with $jobs jobs (log: $work/build.log)"
ninja -C "$work/build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -n 40 "$work/build.log" >&2; exit 1; }

rm -rf "$prefix"  # whatever an interrupted install left
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 40 "$work/install.log" >&2; exit 1; }
{
  echo "qt6-base $version for x86_64-w64-mingw32, built $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  printf '%s\n' "${configure_args[@]}"
} >"$prefix/$stamp"
log "done in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s; $(du -sh "$prefix" | cut -f1) installed"
rm -rf "$work" "$work.lock"
echo "$prefix"
