# Sourced, not run: the one way the project's scripts install the Debian packages they need.
#
#   ensure_packages "WHO" PACKAGE...
#
# Calls apt-get only when something is missing, as root or through sudo; without either it says
# what to run as root and fails. WHO names what needs them ("Darvelon", "The Windows checks").
ensure_packages() {
  local who=$1; shift
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local as_root=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "$who needs these Debian packages: ${missing[*]}" >&2
      echo "There is no sudo here: as root, run  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
      return 1
    fi
    as_root=(sudo)
  fi
  echo "Installing: ${missing[*]}" >&2
  "${as_root[@]}" apt-get update -qq -o DPkg::Lock::Timeout=900
  # Through env: sudo drops the caller's environment, and debconf would otherwise ask questions.
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=900 --no-install-recommends "${missing[@]}"
}
