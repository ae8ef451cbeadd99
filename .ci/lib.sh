# Helpers that the stages source: the build's parallelism, packages of the
# host, reading test reports, and minimal Debian trees to build and run in.

# The workflows' builds and test runs use every processor that the stage may
# use (taskset limits what nproc counts).
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

# workflow PRESET: the workflow preset PRESET of CMakePresets.json (configure,
# build, then test or package), its tree configured afresh.
workflow() {
  cmake --workflow --preset "$1" --fresh </dev/null
}

# tested_workflow PRESET: workflow PRESET, whose test step writes its JUnit
# report to build-PRESET/junit.xml (the test presets' outputJUnitFile), which
# must then hold no test skipped for a missing package. A report left by an
# earlier run goes first.
tested_workflow() {
  rm -f "build-$1/junit.xml"
  workflow "$1" || return
  no_package_skips "build-$1/junit.xml"
}

# no_package_skips REPORT: fails, naming them, if the test report REPORT
# has tests that skipped with "needs Debian package": in CI every package
# is installed, so such a skip means that configure did not find one. The
# report is a JUnit one (CTest's --output-junit, or GoogleTest's) or, from
# a CTest older than 3.21, the Test.xml of `ctest -T Test`; in both, each
# test's record ends with its closing tag, and CTest escapes every "<" of
# the text inside.
no_package_skips() {
  local skipped
  [ -s "$1" ] || { echo "no test report $1"; return 1; }
  skipped=$(awk 'BEGIN { RS = "</testcase>|</Test>" }
    (/<skipped/ || /<Test Status="notrun"/) && /needs Debian package/ {
      if (match($0, /<testcase name="[^"]*"/)) print substr($0, RSTART + 16, RLENGTH - 17)
      else if (match($0, /<Name>[^<]*</)) print substr($0, RSTART + 6, RLENGTH - 7)
    }' "$1")
  [ -z "$skipped" ] || {
    echo "$1: tests skipped for a missing Debian package, which must be installed here:"
    sed 's/^/  /' <<<"$skipped"
    return 1
  }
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

# first_line: the first line of the standard input, read whole (a reader
# that stops early would fail the writer under pipefail).
first_line() { local all; all=$(cat); printf '%s\n' "${all%%$'\n'*}"; }

# source_copy DEST: the files of the work tree that git tracks or would
# track, and no history, copied into the folder DEST.
source_copy() {
  mkdir -p "$1"
  git ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$1"
}

# ---- Minimal Debian trees -----------------------------------------------------

# debian_mirror: the Debian archive of the host's own apt sources (the first
# Debian source that is not the security archive), or nothing, which leaves
# debootstrap its default.
debian_mirror() {
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      awk '$1 == "deb" { sub(/\[[^]]*\]/, ""); $0 = $0; if ($3 !~ /-security/) print $2 }'
    cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
      awk 'BEGIN { RS = "" } /(^|\n)Types:[^\n]*deb( |\n|$)/ && !/(^|\n)Suites:[^\n]*-security/ {
             n = split($0, line, "\n")
             for (i = 1; i <= n; i++) if (line[i] ~ /^URIs:/) { split(line[i], u, " "); print u[2] } }'
  } | grep -m1 -i debian || true
}

# The mounts that a stage makes into a tree, undone in reverse order by
# unmount_all, which such a stage sets as its EXIT trap so that they are
# undone however it ends.
mounts=()
# tree_mount TARGET MOUNT-ARGUMENT...: mount MOUNT-ARGUMENT... TARGET, recorded.
tree_mount() {
  local target=$1
  shift
  mount "$@" "$target" && mounts+=("$target")
}
unmount_all() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" || umount -l "${mounts[i]}" || true
  done
  mounts=()
}

# remove_tree DIR: the folder DIR removed, once the mounts under it that an
# interrupted run left are undone; with one left, nothing is removed, since
# rm would go on into the mounted folder (../shared, the kept packages).
remove_tree() {
  local dir m left
  dir=$(realpath -m "$1")
  for m in $(findmnt -rn -o TARGET | awk -v d="$dir/" 'index($0, d) == 1' | sort -r); do
    umount -l "$m"
  done
  left=$(findmnt -rn -o TARGET | awk -v d="$dir/" 'index($0, d) == 1')
  [ -z "$left" ] || { echo "$dir: still mounted: $left"; return 1; }
  rm -rf "$dir"
}

# debian_tree DIR SUITE: a minimal Debian SUITE in DIR/root, made with
# debootstrap --variant=minbase from the host's archive and kept for later
# runs; a tree that debootstrap did not finish (no DIR/made) is made again.
debian_tree() {
  local mirror
  if [ -f "$1/made" ]; then
    echo "reused (remove $1 to make it again)"
    return 0
  fi
  remove_tree "$1" && mkdir -p "$1"
  mirror=$(debian_mirror)
  echo "debootstrap --variant=minbase $2 from ${mirror:-the default archive of debootstrap}"
  debootstrap --variant=minbase "$2" "$1/root" $mirror >"$1/debootstrap.log" 2>&1 ||
    { tail -20 "$1/debootstrap.log"; return 1; }
  touch "$1/made"
}

# in_tree ROOT COMMAND...: COMMAND run in the tree ROOT, as root, with an
# environment of its own rather than the stage's.
in_tree() {
  local root=$1
  shift
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"
}

# tree_mounts ROOT: what the tests need of the system in the tree ROOT: its
# processes (/proc), and pseudo-terminals for the terminal tests.
tree_mounts() {
  tree_mount "$1/proc" -t proc proc
  tree_mount "$1/dev/pts" --bind /dev/pts
}

# tree_source ROOT: a clean copy of the source (source_copy) in the tree
# ROOT at /src/miptools, beside ../shared at /src/shared as a checkout has
# it, read-only, when the host has it.
tree_source() {
  remove_tree "$1/src" && mkdir -p "$1/src/shared"
  source_copy "$1/src/miptools"
  if [ -d ../shared ]; then
    tree_mount "$1/src/shared" --bind -o ro ../shared
  else
    echo "(../shared is absent: the tree has no real data)"
  fi
}
