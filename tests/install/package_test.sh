#!/usr/bin/env bash
# The Debian packages as a user gets them: built with dpkg-buildpackage from a copy of the
# source tree, checked by lintian, installed into a throwaway Debian 12 root (made by mmdebstrap
# from the package registry of this machine's apt sources, cached under the build folder) and
# used there, never on this machine, by a fresh account with an empty home: myrcfg init, set and
# new alias save; myradmin (offscreen) opens the packaged default; a C client built with
# pkg-config runs and needs libvelko32.so.4; the Ansible collection's play runs with --check
# --diff and shows its diff.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR. Needs root (chroot); skipped, saying so, without.
set -euo pipefail
build=$(realpath "$1") source=$(realpath "$2")
started=$SECONDS
fail() { echo "FAIL: $*" >&2; exit 1; }
if [ "$(id -u)" != 0 ]; then
  echo "SKIPPED: the package test installs into a chroot and needs root" >&2
  exit 0
fi
work=$(mktemp -d "$build/package-test.XXXXXX")
root=$work/root
cleanup() {
  for mount in "$root/proc" "$root/dev"; do
    mountpoint -q "$mount" 2>/dev/null && umount -l "$mount"
  done
  rm -rf "$work"
}
trap cleanup EXIT
step() { echo "== $* ($((SECONDS - started)) s)"; }

# The packages, from a copy of the tracked and new files (dpkg-buildpackage writes beside the
# tree it builds). The copy keeps its place under the build folder, so that a later run's
# compiler calls are the same and ccache answers them.
step "dpkg-buildpackage"
out=$build/src
src=$out/myr-administrator-1.0.0
rm -rf "$out"
mkdir -p "$src"
git -C "$source" ls-files -z --cached --others --exclude-standard |
  (cd "$source" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) |
  tar -C "$source" --null -T - -cf - | tar -C "$src" -xf -
# debhelper gives the build a home of its own; ccache keeps to the cache this machine uses.
if command -v ccache >/dev/null; then
  CCACHE_DIR=$(ccache -k cache_dir) && export CCACHE_DIR
fi
jobs=$(nproc)
[ "$jobs" -le 2 ] || jobs=2
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b \
  >"$work/build.log" 2>&1) ||
  { tail -n 60 "$work/build.log"; fail "dpkg-buildpackage -us -uc -b"; }
changes=$(ls "$out"/*.changes)
debs=("$out"/*.deb)
for package in libvelko32-4 libvelko32-dev myr-administrator libvelko32-4-dbgsym \
    myr-administrator-dbgsym; do
  ls "$out/${package}_"*.deb >/dev/null 2>&1 || fail "no package $package"
done

step "lintian"
lintian --pedantic -i -I --fail-on error,warning "$changes" | tee "$work/lintian.log" ||
  fail "lintian reports errors or warnings"

# The packages' contents as Debian expects them.
lib=$out/libvelko32-4_1.0.0_*.deb
dpkg-deb --fsys-tarfile $lib | tar -xOf - --wildcards './usr/lib/*/libvelko32.so.4.0.0' >"$work/engine.so"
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
# set of packages and kept under the build folder.
deps=$(for deb in "${debs[@]}"; do dpkg-deb -f "$deb" Depends; done | tr ',' '\n' |
  sed 's/|.*//; s/(.*)//; s/[[:space:]]//g' | grep -v -x -e 'libvelko32-.*' -e myr-administrator |
  grep -v '^$' | sort -u | tr '\n' ',')
tools="gcc,libc6-dev,pkg-config,binutils,passwd,strace,ansible-core,fonts-dejavu-core"
key=$(printf '%s%s' "$deps" "$tools" | sha256sum | cut -c1-16)
tarball=$build/package-test-root-$key.tar
sources=()
for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -s "$file" ] && sources+=("$file")
done
[ ${#sources[@]} -gt 0 ] || fail "this machine has no apt sources for mmdebstrap"
partial=${tarball%.tar}.partial.tar
if [ ! -s "$tarball" ]; then
  step "mmdebstrap (once; cached as $tarball)"
  mmdebstrap --variant=apt --include="$deps$tools" bookworm "$partial" "${sources[@]}" \
    >"$work/mmdebstrap.log" 2>&1 ||
    { tail -n 30 "$work/mmdebstrap.log"; rm -f "$partial";
      fail "mmdebstrap could not make the Debian 12 root from ${sources[*]}"; }
  mv "$partial" "$tarball"
fi
step "install into the throwaway root"
mkdir "$root"
tar -C "$root" -xf "$tarball"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mkdir -p "$root/tmp/debs" "$root/tmp/test"
cp "${debs[@]}" "$root/tmp/debs/"
cp "$source/tests/install/client.c" "$root/tmp/test/"
cp -r "$source/contrib/ansible/myr/admin" "$root/tmp/test/collection"
inroot() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }
inroot dpkg -i $(cd "$root" && ls tmp/debs/*.deb | grep -v dbgsym | sed 's|^|/|') \
  >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i of the packages"; }
inroot dpkg --audit || fail "dpkg --audit"
for file in /etc/myr/system.reg /etc/myr/MYR.CFG; do
  mode=$(stat -c %a "$root$file") || fail "$file is not installed"
  [ "$mode" = 644 ] || fail "$file has mode $mode"
done

# The fresh account: no files in its home, nothing in its environment but the basics.
inroot useradd --no-create-home --home-dir /home/fresh --shell /bin/sh fresh
mkdir -m 0700 "$root/home/fresh"
inroot chown fresh:fresh /home/fresh /tmp/test
cat >"$root/tmp/test/fresh.sh" <<'EOF'
#!/bin/sh
# Run as the fresh account: each command echoed with its output, as a user would see it.
set -e
run() { echo "\$ $*"; "$@"; }
cd "$HOME"
[ -z "$(ls -A "$HOME")" ] || { echo "the home is not empty"; exit 1; }
run myrcfg --version
run myrcfg list system
# The window on the packaged default: it opens /etc/myr/MYR.CFG and keeps running.
echo "\$ QT_QPA_PLATFORM=offscreen timeout 15 myradmin"
status=0
QT_QPA_PLATFORM=offscreen timeout 15 strace -f -qq -e trace=openat -o /tmp/test/myradmin.trace \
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
grep -q '^LOCAL SHARE=TRUE' "$HOME/.local/share/myr/MYR.CFG" || { echo "LOCAL SHARE not saved"; exit 1; }
grep -q 'SALES' "$HOME/.local/share/myr/MYR.CFG" || { echo "SALES not saved"; exit 1; }
run ls -l "$HOME/.local/share/myr"
# A C client of the engine, built with pkg-config.
run cc -o /tmp/test/client /tmp/test/client.c $(pkg-config --cflags --libs velko32)
run /tmp/test/client
readelf -d /tmp/test/client | grep NEEDED
readelf -d /tmp/test/client | grep -q 'NEEDED.*\[libvelko32.so.4\]' ||
  { echo "the client does not need libvelko32.so.4"; exit 1; }
# The Ansible collection: a play in check mode shows what it would change.
run ansible-galaxy collection build /tmp/test/collection --output-path /tmp/test
run ansible-galaxy collection install /tmp/test/myr-admin-1.0.0.tar.gz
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
chmod 755 "$root/tmp/test/fresh.sh"
step "as a fresh account"
chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/fresh USER=fresh LOGNAME=fresh \
  LANG=C.UTF-8 setpriv --reuid=fresh --regid=fresh --init-groups /tmp/test/fresh.sh ||
  fail "the packages as a fresh account"
step "done in $((SECONDS - started)) s"
