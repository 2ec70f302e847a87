#!/usr/bin/env bash
# The Debian packages as a user gets them: built with dpkg-buildpackage from a copy of the
# source tree, checked by lintian, installed with apt into a throwaway Debian 12 root (made by
# mmdebstrap from this machine's apt sources) and used there, never on this machine: a fresh
# account with an empty home lists, makes its own configuration (myrcfg init), saves changes
# and reads its man pages; myradmin (offscreen) opens the packaged default; a C client built
# with pkg-config runs and needs libvelko32.so.4; the Ansible collection's play runs with
# --check --diff and shows its diff; a second fresh account that changes something before any
# init is told what to do; remove keeps the conffiles and purge leaves nothing behind.
#
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
# The copy of the source tree is built in one place for every checkout (so that ccache answers a
# rerun's compiler calls) and the root is kept as a tarball keyed by its package list, both in
# MYR_PACKAGE_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/myr-package-test); one run at a
# time holds its lock. The logs and the fresh accounts' transcript stay in BUILD_DIR/logs.
# Skipped, saying why, without root (chroot) or, for the root's steps, without a reachable
# mirror and no cached root. Any other fault fails the test.
set -euo pipefail
[ $# = 2 ] || { echo "usage: package_test.sh BUILD_DIR SOURCE_DIR" >&2; exit 2; }
mkdir -p "$1"
build=$(realpath "$1")
source=$(realpath "$2")
started=$SECONDS
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIPPED: $*" >&2; exit 0; }
step() { echo "== $* ($((SECONDS - started)) s)"; }
[ "$(id -u)" = 0 ] || skip "the package test installs into a chroot and needs root"
# The root's mounts live in a mount namespace of this run's own: they never reach the machine's
# and go when the run ends, however it ends.
if [ -z "${MYR_PACKAGE_TEST_NAMESPACE:-}" ]; then
  MYR_PACKAGE_TEST_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$@"
fi
for tool in dpkg-buildpackage lintian mmdebstrap dh; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/setup.sh installs it)"
done

home=${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}
cache=${MYR_PACKAGE_CACHE:-${XDG_CACHE_HOME:-$home/.cache}/myr-package-test}
mkdir -p "$cache"
exec 9>"$cache/lock"
flock -n 9 || { echo "waiting for another package test to finish ($cache/lock)"; flock 9; }
logs=$build/logs
rm -rf "$logs"
mkdir -p "$logs"
work=$(mktemp -d "$build/package-test.XXXXXX")
root=$work/root
cleanup() {
  for mount in "$root/proc" "$root/dev/shm"; do
    if mountpoint -q "$mount" 2>/dev/null; then umount -l "$mount"; fi
  done
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The packages, from a copy of the tracked and new files (dpkg-buildpackage writes beside the
# tree it builds).
step "dpkg-buildpackage"
out=$cache/src
src=$out/myr-administrator-1.0.0
rm -rf "$out"
mkdir -p "$src"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$source" --null -T - -cf - | tar -C "$src" -xf -
# debhelper gives the build a home of its own: ccache is told its cache and settings here.
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir) CCACHE_MAXSIZE=$(ccache -k max_size)
  CCACHE_BASEDIR=$(ccache -k base_dir)
  export CCACHE_DIR CCACHE_MAXSIZE CCACHE_BASEDIR
fi
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" nice -n 10 dpkg-buildpackage -us -uc -b \
  >"$logs/build.log" 2>&1) ||
  { tail -n 60 "$logs/build.log"; fail "dpkg-buildpackage -us -uc -b (log: $logs/build.log)"; }
changes=$(ls "$out"/*.changes)
debs=("$out"/*.deb)
for package in libvelko32-4 libvelko32-dev myr-administrator libvelko32-4-dbgsym \
    myr-administrator-dbgsym; do
  ls "$out/${package}_"*.deb >/dev/null 2>&1 || fail "no package $package"
done

step "lintian"
lintian --pedantic -i -I --fail-on error,warning "$changes" >"$logs/lintian.log" 2>&1 ||
  { cat "$logs/lintian.log"; fail "lintian reports errors or warnings"; }
cat "$logs/lintian.log"

# The packages' fields and the engine's soname as Debian expects them.
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
dpkg-deb --fsys-tarfile "$out"/libvelko32-4_1.0.0_*.deb |
  tar -xOf - "./usr/lib/$multiarch/libvelko32.so.4.0.0" >"$work/engine.so"
soname=$(readelf -d "$work/engine.so" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libvelko32.so.4 ] || fail "the engine's soname is \"$soname\""
for field in "myr-administrator:Depends:libvelko32-4 (= 1.0.0)" \
    "libvelko32-4:Depends:libodbc2 (>= 2.3.11)" "libvelko32-4:Depends:libodbcinst2 (>= 2.3.11)" \
    "myr-administrator:Depends:libqt6widgets6"; do
  IFS=: read -r package name wanted <<<"$field"
  value=$(dpkg-deb -f "$out/${package}_1.0.0_"*.deb "$name")
  [[ $value == *"$wanted"* ]] || fail "$package's $name ($value) does not name $wanted"
done

# The root: Debian 12 with what the packages depend on and what the test uses, made once per
# set of packages and kept in the cache.
deps=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends; done | tr ',' '\n' |
  sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v -x -e 'libvelko32-.*' -e myr-administrator |
  grep -v '^$' | sort -u | tr '\n' ',')
tools="gcc,libc6-dev,pkg-config,binutils,passwd,strace,ansible-core,fonts-dejavu-core,man-db"
key=$(printf '%s%s' "$deps" "$tools" | sha256sum | cut -c1-16)
tarball=$cache/root-$key.tar
if [ ! -s "$tarball" ]; then
  sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
      /etc/apt/sources.list.d/*.sources; do
    if [ -s "$file" ]; then sources+=("$file"); fi
  done
  [ ${#sources[@]} -gt 0 ] || skip "no apt sources on this machine to make a Debian 12 root from"
  # A mirror that holds bookworm: without one, the root's steps cannot run.
  mirrors=$(sed -n -e 's/^URIs:[[:space:]]*//p' \
    -e 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]\+\).*/\2/p' \
    "${sources[@]}" | tr ' \t' '\n\n' | grep . | sort -u)
  reachable=
  for mirror in $mirrors; do
    if /usr/lib/apt/apt-helper -o Acquire::http::Timeout=20 download-file \
        "${mirror%/}/dists/bookworm/Release" "$work/Release" >>"$logs/mirror.log" 2>&1; then
      reachable=$mirror
      break
    fi
  done
  [ -n "$reachable" ] || { cat "$logs/mirror.log";
    skip "no Debian mirror of ${sources[*]} can be reached and no root is cached in $cache"; }
  step "mmdebstrap (once for these packages; kept as $tarball)"
  rm -f "$cache"/root-*.tar
  partial=$cache/root.partial.tar
  nice -n 10 mmdebstrap --variant=apt --include="$deps$tools" bookworm "$partial" "${sources[@]}" \
    >"$logs/mmdebstrap.log" 2>&1 ||
    { tail -n 30 "$logs/mmdebstrap.log"; rm -f "$partial";
      fail "mmdebstrap could not make the Debian 12 root from ${sources[*]}"; }
  mv "$partial" "$tarball"
fi

step "apt install into the throwaway root"
mkdir "$root"
tar -C "$root" -xf "$tarball"
# The root's /dev is the few device nodes mmdebstrap made; shared memory of its own.
mount -t proc proc "$root/proc"
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
mkdir -p "$root/tmp/debs" "$root/tmp/test"
cp "${debs[@]}" "$root/tmp/debs/"
chmod 0755 "$root/tmp/debs" "$root/tmp/test"
cp "$source/tests/install/client.c" "$root/tmp/test/"
cp -r "$source/contrib/ansible/myr/admin" "$root/tmp/test/collection"
inroot() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
packages=(libvelko32-4 libvelko32-dev myr-administrator)
# Everything else the packages need is in the root already: apt installs these three alone.
inroot apt-get install -y --no-install-recommends -o Dpkg::Use-Pty=0 \
  $(cd "$root" && ls tmp/debs/*.deb | grep -v dbgsym | sed 's|^|/|') >"$logs/apt.log" 2>&1 ||
  { cat "$logs/apt.log"; fail "apt-get install of the packages"; }
grep -q '^0 upgraded, 3 newly installed, 0 to remove' "$logs/apt.log" ||
  { cat "$logs/apt.log"; fail "apt-get installed more than the three packages"; }
inroot dpkg --audit || fail "dpkg --audit"
for file in /etc/myr/system.reg /etc/myr/MYR.CFG; do
  mode=$(stat -c %a "$root$file") || fail "$file is not installed"
  [ "$mode" = 644 ] || fail "$file has mode $mode"
done

# What each package holds: the library in the multiarch folder, its development link only in
# -dev, man pages compressed, nothing outside /usr and /etc/myr.
for package in "${packages[@]}"; do
  inroot dpkg -L "$package" >"$work/$package.list"
done
lib=/usr/lib/$multiarch
contents() {  # PACKAGE WANT(yes|no) PATH-REGEX
  if grep -q -x -e "$3" "$work/$1.list"; then
    [ "$2" = yes ] || fail "$1 holds $3: $(grep -x -e "$3" "$work/$1.list" | tr '\n' ' ')"
  else
    [ "$2" = no ] || fail "$1 does not hold $3"
  fi
}
contents libvelko32-4 yes "$lib/libvelko32\.so\.4\.0\.0"
contents libvelko32-4 yes "$lib/libvelko32\.so\.4"
contents libvelko32-4 no ".*/libvelko32\.so"
contents libvelko32-dev yes "$lib/libvelko32\.so"
contents libvelko32-dev yes "$lib/pkgconfig/velko32\.pc"
contents libvelko32-dev yes "/usr/include/velko\.h"
contents myr-administrator yes "/usr/bin/myrcfg"
contents myr-administrator yes "/usr/bin/myradmin"
contents myr-administrator yes "/usr/share/man/man1/myrcfg\.1\.gz"
contents myr-administrator yes "/usr/share/man/man1/myradmin\.1\.gz"
contents myr-administrator no ".*\.so[.0-9]*"
for package in "${packages[@]}"; do
  contents "$package" no "/usr/lib/libvelko.*"
  contents "$package" no "/usr/local.*"
  contents "$package" no "/home.*\|/root.*\|/tmp.*\|/build.*"
  bad=$(grep -v -e '^/\.$' -e '^/usr\(/.*\)\?$' -e '^/etc$' -e '^/etc/myr\(/.*\)\?$' \
    "$work/$package.list" || true)
  [ -z "$bad" ] || fail "$package holds files outside /usr and /etc/myr: $bad"
done

# The fresh accounts: nothing in their homes, nothing in their environment but the basics.
cat >"$root/tmp/test/fresh.sh" <<'EOF'
#!/bin/sh
# Run as the first fresh account: each command echoed with its output, as a user would see it.
set -e
run() { echo "\$ $*"; "$@"; }
cd "$HOME"
[ -z "$(ls -A "$HOME")" ] || { echo "the home is not empty"; exit 1; }
run myrcfg --version
run myrcfg list system
run man -w myrcfg
run man -w myradmin
echo "\$ man myrcfg | head -n 12"
MANWIDTH=80 man -P cat myrcfg 2>/dev/null | head -n 12
# The window on the packaged default: it opens /etc/myr/MYR.CFG and keeps running.
echo "\$ QT_QPA_PLATFORM=offscreen timeout 30 myradmin"
status=0
QT_QPA_PLATFORM=offscreen timeout 30 strace -f -qq -e trace=openat -o /tmp/test/myradmin.trace \
  myradmin >/tmp/test/myradmin.out 2>&1 || status=$?
cat /tmp/test/myradmin.out
[ "$status" = 124 ] || { echo "myradmin ended with $status before it was stopped"; exit 1; }
grep -q 'openat(.*"/etc/myr/MYR.CFG", O_RDONLY.*= [0-9]' /tmp/test/myradmin.trace ||
  { echo "myradmin did not open /etc/myr/MYR.CFG"; exit 1; }
echo "myradmin opened /etc/myr/MYR.CFG and ran until stopped"
# A configuration of one's own, and changes saved into it.
run myrcfg init
run myrcfg set Configuration/System/INIT "LOCAL SHARE=TRUE"
run myrcfg new alias SALES --driver STANDARD PATH=/home/fresh/sales
run myrcfg get Databases/SALES PATH
run myrcfg show Databases/SALES
grep -q '^LOCAL SHARE=TRUE' "$HOME/.local/share/myr/MYR.CFG" || { echo "LOCAL SHARE not saved"; exit 1; }
grep -q 'SALES' "$HOME/.local/share/myr/MYR.CFG" || { echo "SALES not saved"; exit 1; }
run ls -l "$HOME/.local/share/myr"
# A C client of the engine, built with pkg-config.
run cc -o /tmp/test/client /tmp/test/client.c $(pkg-config --cflags --libs velko32)
run /tmp/test/client
readelf -d /tmp/test/client | grep NEEDED
readelf -d /tmp/test/client | grep -q 'NEEDED.*\[libvelko32.so.4\]' ||
  { echo "the client does not need libvelko32.so.4"; exit 1; }
# The Ansible collection: its module's documentation, and a play in check mode shows what it
# would change.
run ansible-galaxy collection build /tmp/test/collection --output-path /tmp/test
run ansible-galaxy collection install /tmp/test/myr-admin-1.0.0.tar.gz
echo "\$ ansible-doc myr.admin.myrcfg | head -n 25"
ANSIBLE_NOCOLOR=1 ansible-doc myr.admin.myrcfg >/tmp/test/ansible-doc.out
head -n 25 /tmp/test/ansible-doc.out
cat >/tmp/test/play.yml <<'PLAY'
- hosts: localhost
  gather_facts: false
  tasks:
    - name: the orders alias
      myr.admin.myrcfg:
        path: Databases/ORDERS
        driver: STANDARD
        settings: {PATH: /srv/orders}
    - name: shared local tables off again
      myr.admin.myrcfg:
        path: Configuration/System/INIT
        settings: {LOCAL SHARE: false}
PLAY
echo "\$ ansible-playbook -i localhost, -c local --check --diff play.yml"
ANSIBLE_NOCOLOR=1 ansible-playbook -i localhost, -c local --check --diff /tmp/test/play.yml |
  tee /tmp/test/play.out
grep -q '^+.*ORDERS' /tmp/test/play.out || { echo "the play shows no diff"; exit 1; }
grep -q 'changed=2' /tmp/test/play.out || { echo "the play does not report two changes"; exit 1; }
myrcfg get Databases/ORDERS PATH 2>/dev/null && { echo "check mode changed the file"; exit 1; }
echo "fresh account: all done"
EOF
cat >"$root/tmp/test/before-init.sh" <<'EOF'
#!/bin/sh
# Run as the second fresh account: a change before any init cannot be saved in the machine's
# configuration, and the message says what to do.
set -e
cd "$HOME"
refused() {
  echo "\$ myrcfg $*"
  status=0
  myrcfg "$@" >/tmp/test/before-init.out 2>&1 || status=$?
  cat /tmp/test/before-init.out
  [ "$status" != 0 ] || { echo "myrcfg $* succeeded without a configuration of one's own"; exit 1; }
  grep -q 'myrcfg init' /tmp/test/before-init.out ||
    { echo "myrcfg $* does not suggest myrcfg init"; exit 1; }
}
refused set Configuration/System/INIT "LOCAL SHARE=TRUE"
refused new alias ORDERS --driver STANDARD PATH=/tmp
[ ! -e "$HOME/.local/share/myr" ] || { echo "a failed change left files in the home"; exit 1; }
echo "second fresh account: told what to do"
EOF
chmod 755 "$root/tmp/test/fresh.sh" "$root/tmp/test/before-init.sh"
as_user() {  # ACCOUNT SCRIPT
  inroot useradd --no-create-home --home-dir "/home/$1" --shell /bin/sh "$1"
  mkdir -m 0700 "$root/home/$1"
  inroot chown "$1:$1" "/home/$1"
  chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME="/home/$1" USER="$1" LOGNAME="$1" \
    LANG=C.UTF-8 setpriv --reuid="$1" --regid="$1" --init-groups "$2"
}
step "as a fresh account"
chmod 1777 "$root/tmp/test"
as_user fresh /tmp/test/fresh.sh 2>&1 | tee "$logs/fresh.log" ||
  fail "the packages as a fresh account (transcript: $logs/fresh.log)"
step "as a second fresh account, before any init"
as_user second /tmp/test/before-init.sh 2>&1 | tee "$logs/before-init.log" ||
  fail "a change before init (transcript: $logs/before-init.log)"

# The administrator changes the machine's configuration (a conffile, with its lock file beside
# it); remove keeps the conffiles, purge takes them and everything else the packages put there.
step "remove and purge"
inroot myrcfg set Configuration/System/INIT "LOCAL SHARE=TRUE" >"$logs/admin.log" 2>&1 ||
  { cat "$logs/admin.log"; fail "root's myrcfg set in /etc/myr/MYR.CFG"; }
inroot dpkg --remove "${packages[@]}" >"$logs/remove.log" 2>&1 ||
  { cat "$logs/remove.log"; fail "dpkg --remove"; }
for file in /etc/myr/system.reg /etc/myr/MYR.CFG; do
  [ -f "$root$file" ] || fail "dpkg --remove took the conffile $file"
done
[ ! -e "$root/usr/bin/myrcfg" ] || fail "dpkg --remove left /usr/bin/myrcfg"
inroot dpkg --purge "${packages[@]}" >"$logs/purge.log" 2>&1 ||
  { cat "$logs/purge.log"; fail "dpkg --purge"; }
[ ! -e "$root/etc/myr" ] || fail "purge left /etc/myr: $(ls -A "$root/etc/myr" | tr '\n' ' ')"
for package in "${packages[@]}"; do
  while read -r path; do
    if [ -e "$root$path" ] && [ ! -d "$root$path" ]; then
      fail "purge of $package left $path"
    fi
  done <"$work/$package.list"
done
step "done in $((SECONDS - started)) s"
