#!/usr/bin/env bash
# cmake --install of the build into a temporary prefix: the files are where a Debian system looks
# for them, nothing is written into the build tree, the metadata and man pages pass the
# validators, myrcfg runs from the prefix, a C client builds with pkg-config against it, runs
# and needs the engine by its soname. (tests/install/package_test.sh tests the Debian packages.)
# Usage: install_test.sh BUILD_DIR SOURCE_DIR SANITIZE(ON|OFF)
set -euo pipefail
build=$1 source=$2 sanitize=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
# The installation writes only under the prefix: nothing into the build tree.
rm -f "$build/packaging/velko32.pc"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
[ ! -e "$build/packaging/velko32.pc" ] || fail "cmake --install wrote $build/packaging/velko32.pc"
libdir=$(cd "$prefix" && ls -d lib/*/ lib/ 2>/dev/null | while read -r d; do [ -e "$prefix/$d/libvelko32.so" ] && echo "$d" && break; done)
[ -n "$libdir" ] || fail "libvelko32.so is not installed"
libdir=$prefix/${libdir%/}
for file in bin/myradmin bin/myrcfg include/velko.h \
    share/applications/org.myr.MyrAdmin.desktop share/metainfo/org.myr.MyrAdmin.metainfo.xml \
    share/icons/hicolor/32x32/apps/myradmin.png share/icons/hicolor/64x64/apps/myradmin.png \
    share/man/man1/myrcfg.1 share/man/man1/myradmin.1 share/bash-completion/completions/myrcfg; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
[ -L "$libdir/libvelko32.so" ] && [ -L "$libdir/libvelko32.so.4" ] && [ -f "$libdir/libvelko32.so.4.0.0" ] ||
  fail "libvelko32.so, .so.4 and .so.4.0.0 are not the file and its links: $(ls -l "$libdir")"
soname=$(objdump -p "$libdir/libvelko32.so.4.0.0" | sed -n 's/^ *SONAME *//p')
[ "$soname" = libvelko32.so.4 ] || fail "the soname is \"$soname\""

desktop-file-validate "$prefix/share/applications/org.myr.MyrAdmin.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$prefix/share/metainfo/org.myr.MyrAdmin.metainfo.xml" || fail "appstreamcli validate"
for page in myrcfg myradmin; do
  warnings=$(LC_ALL=C.UTF-8 man --warnings -l -Tutf8 -Z "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
for section in "EXIT STATUS" ENVIRONMENT FILES EXAMPLES "EXPORT DOCUMENT" "JSON OUTPUT"; do
  grep -q "^\.SH $section" "$prefix/share/man/man1/myrcfg.1" || fail "myrcfg.1 has no $section"
done

version=$("$prefix/bin/myrcfg" --version) || fail "myrcfg --version"
[[ $version == "myrcfg "[0-9]* ]] || fail "myrcfg --version says \"$version\""

# The C client, with the flags pkg-config gives for the installed engine.
export PKG_CONFIG_PATH=$libdir/pkgconfig
flags=()
[ "$sanitize" = ON ] && flags=(-fsanitize=address,undefined)
# shellcheck disable=SC2046
cc "${flags[@]}" -o "$work/client" "$source/tests/install/client.c" $(pkg-config --cflags --libs velko32) ||
  fail "the C client does not build with pkg-config velko32"
export MYR_SYSTEM_REGISTRY=$work/hive/system.reg XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config
mkdir -p "$work/hive" "$work/run" && chmod 700 "$work/run"
LD_LIBRARY_PATH=$libdir "$work/client" || fail "the C client"
needed=$(readelf -d "$work/client" | sed -n 's/.*(NEEDED).*\[\(libvelko32[^]]*\)\]/\1/p')
[ "$needed" = libvelko32.so.4 ] || fail "the C client needs \"$needed\", not libvelko32.so.4"
echo "installed into $prefix"
