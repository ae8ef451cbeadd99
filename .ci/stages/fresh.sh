#!/usr/bin/env bash
# Fresh stage: the README's first hour on a machine that has nothing. A
# minimal Debian 12 (bookworm), made with debootstrap and kept between runs
# in MIPTOOLS_FRESH_TREE (by default in the user's cache folder), is copied
# afresh for each run, so that nothing installed reaches the kept tree; into
# the copy go exactly the packages of the README's "From the source" line,
# read from README.md, with apt's defaults as a user would install them;
# then in a clean tree of the source, with ../shared beside it read-only,
# an ordinary user runs the README's `make demo` and `make test` with no
# standard input. Any
# failure fails the stage, and so does a test skipped for a missing package.
set -euo pipefail
cd "$(dirname "$0")/../.."
. .ci/lib.sh
need_packages debootstrap

# readme_packages: the packages that the `apt-get install ...` of the
# README's "From the source" paragraph names.
readme_packages() {
  awk '/^\*\*From the source\*\*/ { on = 1 } on && /^$/ { exit } on { printf "%s ", $0 }' README.md |
    sed -n 's/.*`apt-get install  *\([^`]*\)`.*/\1/p'
}
packages=$(readme_packages)
if [ -z "$packages" ] || ! [[ $packages =~ ^[a-z0-9][a-z0-9.+-]*( +[a-z0-9][a-z0-9.+-]*)*\ *$ ]]; then
  echo "README.md: no \`apt-get install PACKAGE...\` found in its \"From the source\" paragraph"
  exit 1
fi

# timed WHAT COMMAND...: COMMAND, and WHAT with its time in seconds for the
# summary at the end.
times=()
timed() {
  local what=$1 start=$SECONDS
  shift
  "$@"
  times+=("$what $((SECONDS - start)) s")
}

kept=${MIPTOOLS_FRESH_TREE:-${XDG_CACHE_HOME:-$HOME/.cache}/miptools/fresh-bookworm}
work=build-fresh
root=$PWD/$work/root
trap unmount_all EXIT
echo "== Debian 12 (bookworm) tree kept in $kept"
timed "kept tree made or found" debian_tree "$kept" bookworm
remove_tree "$work" && mkdir -p "$work"
timed "copied" cp -a "$kept/root" "$root"
echo "its C library: $(in_tree "$root" ldd --version | first_line)"
# The packages that apt downloads are kept beside the tree for the next run.
mkdir -p "$kept/archives/partial"
tree_mount "$root/var/cache/apt/archives" --bind "$kept/archives"
tree_mounts "$root"
cp /etc/resolv.conf "$root/etc/resolv.conf"

# as_user COMMAND: the shell command COMMAND typed in the source's folder by
# an ordinary user, as the README has it: only the install is root's. The
# tests that need a user without root's rights then run as that user.
as_user() {
  in_tree "$root" setpriv --reuid=user --regid=user --init-groups \
    env HOME=/home/user USER=user LOGNAME=user sh -c "cd /src/miptools && $1" </dev/null
}

echo "== apt-get install $packages"
in_tree "$root" apt-get -q update
# shellcheck disable=SC2086 # the README's line is a list of words
timed "apt-get install" in_tree "$root" env DEBIAN_FRONTEND=noninteractive apt-get install -y $packages \
  </dev/null
tree_source "$root"
in_tree "$root" useradd --create-home --shell /bin/bash user
chown -R --reference="$root/home/user" "$root/src/miptools"

for command in "make demo" "make test"; do
  echo "== $command"
  timed "$command" as_user "$command"
done
no_package_skips "$root/src/miptools/build/Testing/make-test-junit.xml"

unmount_all
trap - EXIT
summary=$(printf '%s, ' "${times[@]}")
echo "== times: ${summary%, }"
