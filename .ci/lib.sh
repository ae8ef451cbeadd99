# Helpers that the stages source.

# The workflows' builds and test runs use every processor that the stage may
# use (taskset limits what nproc counts).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# workflow PRESET: the workflow preset PRESET of CMakePresets.json (configure,
# build, then test or package), its tree configured afresh.
workflow() {
  cmake --workflow --preset "$1" --fresh </dev/null
}

# need_packages PACKAGE...: installs those of the Debian packages named that
# are not installed yet, waiting for another apt run to finish first.
need_packages() {
  local missing=() p native
  native=$(dpkg --print-architecture)
  # A name without an architecture is the host's own: with the i386 one of
  # the same package installed too, dpkg finds the bare name ambiguous.
  for p in "$@"; do
    dpkg -s "$p" >/dev/null 2>&1 || dpkg -s "$p:$native" >/dev/null 2>&1 || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "== installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q "${missing[@]}"
}

# wine_prefix DIR: a wine prefix of its own in DIR for this stage's runs,
# with no display and no messages from wine itself.
wine_prefix() {
  mkdir -p "$1"
  export WINEPREFIX="$PWD/$1" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY
  wineboot -i </dev/null >/dev/null 2>&1
  wineserver -w
}

# package_version: the project's version, as cmake/project_info.cmake sets
# it for project().
package_version() {
  cmake -P cmake/print_project.cmake version
}

# programs: the names of the programs, as cmake/project_info.cmake lists
# them for the build.
programs() {
  cmake -P cmake/print_project.cmake programs
}

# The engine tests start real servers; they run in their own stage only.
NO_ENGINE="-LE engine"
