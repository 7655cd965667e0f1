# Shared by ./run and ./test: install what the build needs, configure, build.
# Sourced, not run.

QLN_PACKAGES=(build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-serialport-dev qt6-svg-dev qt6-charts-dev libqt6opengl6-dev qt6-base-dev-tools qt6-translations-l10n
  libqt6sql6-sqlite libqt6sql6-psql
  libgtest-dev libgmock-dev libbenchmark-dev)
QLN_TEST_PACKAGES=(xvfb xauth fonts-dejavu-core socat postgresql)
QLN_FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)
# The Debian package: manual pages from --help, dependencies, validators.
QLN_PACKAGING_PACKAGES=(help2man gzip dpkg-dev file desktop-file-utils appstream man-db)

qln_ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "==> Installing: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# qln_build DIR [cmake options...]
qln_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir"
}

# qln_package: builds the programs in Release (no tests) into
# build/package-build and makes the Debian package; the .deb is left alone in
# build/package/, its path in QLN_DEB.
qln_package() {
  local tree=build/package-build
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DQLN_BUILD_TESTS=OFF -DQLN_BUILD_BENCH=OFF -DQLN_MAN_PAGES=ON >/dev/null
  cmake --build "$tree"
  rm -f "$tree"/*.deb
  (cd "$tree" && cpack -G DEB >/dev/null)
  mkdir -p build/package
  rm -f build/package/*.deb
  mv "$tree"/*.deb build/package/
  QLN_DEB=$(ls build/package/*.deb)
}
