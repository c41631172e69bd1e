# Shared by scripts/run and scripts/test: installs what is missing and builds.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TESMOR_BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake ninja-build ccache g++ pkg-config qt6-base-dev libqt6opengl6-dev qt6-charts-dev
  qt6-svg-dev qcoro-qt6-dev nlohmann-json3-dev libzint-dev libxlsxwriter-dev libzip-dev zlib1g-dev
  libexpat1-dev libfreexl-dev libpoppler-qt6-dev libpcre2-dev libwebp-dev libcpp-httplib-dev libsqlite3-dev libssl-dev
  libsimdjson-dev libicu-dev libx11-dev mold poppler-utils zxing-cpp-tools libbenchmark-dev xvfb xauth
  fonts-material-design-icons-iconfont fonts-noto-color-emoji qt6-translations-l10n python3)

say() { printf '\033[1m==> %s\033[0m\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "All ${#PACKAGES[@]} packages are installed"
    return
  fi
  say "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# TESMOR_DEBUG_LEVEL: 1 (line tables, the test build) or 2 (full, scripts/run).
# TESMOR_BUILD_TYPE: RelWithDebInfo, or Debug for the sanitizer build.
# TESMOR_CMAKE_ARGS (an array): more options for the configure step.
# CMAKE_BUILD_PARALLEL_LEVEL: the most compiler jobs at once (ninja's own
# default, the number of cores plus two, when unset).
# TESMOR_LOAD: ninja starts no new job while the load average is above it, so
# a build beside other builds on a shared machine takes its share instead of
# doubling the load (default: the number of cores plus two).
TESMOR_LOAD="${TESMOR_LOAD:-$(( $(nproc) + 2 ))}"
build() {
  say "Configuring in $BUILD"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${TESMOR_BUILD_TYPE:-RelWithDebInfo}" \
    -DTESMOR_DEBUG_LEVEL="${TESMOR_DEBUG_LEVEL:-1}" "${TESMOR_CMAKE_ARGS[@]}" >/dev/null
  say "Building"
  cmake --build "$BUILD" "$@" -- -l "$TESMOR_LOAD"
}
