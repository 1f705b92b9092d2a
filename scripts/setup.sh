#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need. Safe to run again:
# it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build clang libclang-rt-14-dev clang-format git
  qt6-base-dev libgl-dev libcli11-dev libxxhash-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth desktop-file-utils fonts-dejavu-core
  qt6-translations-l10n  # Qt's own dialogs and buttons in Russian, like the window
)

. "$(dirname "$0")/lib/packages.sh"
ensure_packages "Darvelon" "${packages[@]}"
