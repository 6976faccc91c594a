#!/usr/bin/env bash
# Installs a configured build tree three ways into scratch directories, cmake --install to a
# prefix, a DESTDIR staged install, and the Debian package unpacked with dpkg -x, checks what
# each holds, and runs a whole remote call through each installed lumgate from a copy of its
# installed sample node. The package must pass lintian --pedantic (with the overrides in
# packaging/deb/lintian-overrides) and each of its programs hardening-check. Then makes the
# source archive, checks that it holds the tree, builds the programs from it, and checks that
# the dist target says what it needs where there is no git or no checkout.
#   check-package.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/.." && pwd)
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "check-package: $*" >&2; exit 1; }
for tool in lintian hardening-check dpkg-parsechangelog; do
  command -v $tool >/dev/null || fail "needs $tool (apt-get install lintian devscripts dpkg-dev)"
done

# The changelog's newest entry is this version.
version=$("$build/lumgate" --version | sed 's/.* //')
changelog_version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "packaging/changelog's newest entry is $changelog_version, the project's version $version"

# The files an installation under ROOT (a prefix) must hold: the programs named by the man
# pages, the pages themselves, the README and the sample node; nothing else outside them.
check_tree() {
  local root=$1 what=$2
  for page in "$source_dir"/man/*.[1-8]; do
    local name section
    name=$(basename "$page"); section=${name##*.}; name=${name%.*}
    [ -x "$root/bin/$name" ] || fail "$what: no program bin/$name"
    [ -f "$root/share/man/man$section/$name.$section.gz" ] || fail "$what: no man page $name($section)"
    "$root/bin/$name" --version | grep -q "^$name (Lumrick) " || fail "$what: $name --version"
  done
  for f in door.cfg lumrick.dat header.bbs menu.scr menu.txt; do
    [ -f "$root/share/lumrick/sample-node/$f" ] || fail "$what: no sample-node/$f"
  done
  for f in README.md copyright changelog.gz; do
    [ -f "$root/share/doc/lumrick/$f" ] || fail "$what: no share/doc/lumrick/$f"
  done
  [ -f "$root/lib/sysusers.d/lumrick.conf" ] || fail "$what: no lib/sysusers.d/lumrick.conf"
  [ -f "$root/lib/tmpfiles.d/lumrick.conf" ] || fail "$what: no lib/tmpfiles.d/lumrick.conf"
  local stray
  stray=$(cd "$root" && find . -type f | grep -Ev '^\./(bin/[^/]+|share/man/man[1-8]/[^/]+\.gz|share/doc/lumrick/[^/]+|share/lumrick/sample-node/[^/]+|lib/(sysusers|tmpfiles)\.d/[^/]+\.conf|share/lintian/overrides/lumrick)$' || true)
  [ -z "$stray" ] || fail "$what: files that do not belong: $stray"
  "$here/check-call.sh" "$root/bin" "$root/share/lumrick/sample-node" >/dev/null || fail "$what: the call failed"
  echo "check-package: $what: $(cd "$root" && find . -type f | wc -l) files, a remote call ran"
}

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
check_tree "$scratch/prefix" "cmake --install --prefix"

DESTDIR="$scratch/stage" cmake --install "$build" --prefix /usr >/dev/null
[ -z "$(find "$scratch/stage" -mindepth 1 -maxdepth 1 ! -name usr)" ] || fail "DESTDIR install outside /usr"
check_tree "$scratch/stage/usr" "DESTDIR install"

rm -f "$build"/lumrick_*.deb
(cd "$build" && cpack -G DEB >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/lumrick_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libstdc++6; do
  echo "$depends" | grep -q "$lib" || fail "the package does not depend on $lib: $depends"
done
dpkg-deb -c "$deb" | awk '{print $6}' | grep -Ev '^\./(usr/.*)?$' && fail "the package holds files outside /usr"
dpkg -x "$deb" "$scratch/deb"
check_tree "$scratch/deb/usr" "Debian package $(basename "$deb")"
echo "check-package: Depends: $depends"
for script in postinst postrm; do
  dpkg-deb -I "$deb" $script >/dev/null || fail "the package has no $script"
done

# lintian: no error, warning or pedantic tag but what packaging/deb/lintian-overrides lets
# through, each with its reason. Information tags are shown, not judged: the spelling check
# reads every byte of the programs, and the pieces of texts the compiler stores inside its
# instructions change with the code and the optimiser. They are not overridden: an override
# of such a piece goes unused, a warning, as soon as the code around it changes.
uncommented=$(awk '/^#/ { c = 1; next } /^[^#[:space:]]/ { if (!c) print; c = 0; next } { c = 0 }' \
  "$source_dir/packaging/deb/lintian-overrides")
[ -z "$uncommented" ] || fail "lintian overrides without a comment saying why: $uncommented"
lintian --pedantic --display-info --fail-on error,warning,pedantic \
  "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; fail "lintian found the tags above"; }
grep -q '^[EWPX]:' "$scratch/lintian.log" && { cat "$scratch/lintian.log" >&2; fail "lintian found the tags above"; }
grep '^[IN]:' "$scratch/lintian.log" | sed 's/^/check-package: lintian: /' || true
echo "check-package: lintian --pedantic: no error, warning or pedantic tag but the overridden"

# hardening-check on each program as packaged. Control-flow protection is asked for only
# where the C library's start files carry it: without it in them no program on the system
# can have it (Debian 12's do not), whatever it is compiled with.
cf_option=--nocfprotection
echo 'int main() { return 0; }' >"$scratch/cf.cpp"
if c++ -fcf-protection "$scratch/cf.cpp" -o "$scratch/cf" 2>/dev/null &&
    readelf -n "$scratch/cf" | grep -q 'x86 feature: IBT, SHSTK'; then
  cf_option=
else
  echo "check-package: control-flow protection not checked: the C library's start files lack it"
fi
for program in "$scratch"/deb/usr/bin/*; do
  hardening-check $cf_option "$program" >"$scratch/hardening.log" 2>&1 ||
    { cat "$scratch/hardening.log" >&2; fail "hardening-check: $(basename "$program") lacks what is marked no"; }
  grep -v '(ignored)' "$scratch/hardening.log" | grep -q ': no' && { cat "$scratch/hardening.log" >&2; fail "hardening-check: $(basename "$program")"; }
done
echo "check-package: hardening-check: $(ls "$scratch"/deb/usr/bin | tr '\n' ' ')hardened"

if git -C "$source_dir" rev-parse --git-dir >/dev/null 2>&1; then
  cmake --build "$build" --target dist >/dev/null
  archive=$(ls "$build"/lumrick-*.tar.gz)
  listing=$(tar tzf "$archive")
  for f in CMakeLists.txt README.md man/lumgate.1 sample/node/door.cfg .ci/run; do
    echo "$listing" | grep -qx "lumrick-[^/]*/$f" || fail "the source archive lacks $f"
  done
  if echo "$listing" | grep -q '/build[^/]*/'; then fail "the source archive holds a build tree"; fi
  # What a packager does with it: unpack, configure without the tests, build the programs.
  tar xzf "$archive" -C "$scratch"
  unpacked=$(ls -d "$scratch"/lumrick-*/)
  cmake -S "$unpacked" -B "$scratch/from-archive" -DLUMRICK_TESTS=OFF -DLUMRICK_BENCH=OFF >"$scratch/archive.log" 2>&1 &&
    cmake --build "$scratch/from-archive" -j"$(nproc)" >>"$scratch/archive.log" 2>&1 ||
    { tail -n 30 "$scratch/archive.log" >&2; fail "the source archive does not build"; }
  "$scratch/from-archive/lumgate" --version >/dev/null || fail "the lumgate built from the source archive does not run"
  echo "check-package: source archive $(basename "$archive"): $(echo "$listing" | wc -l) entries, builds"
  # Outside a checkout, and without git, the target is still there and says what it needs.
  for where in "outside a checkout" "without git"; do
    if [ "$where" = "without git" ]; then
      said=$(PATH=/nonexistent /bin/bash "$here/dist.sh" "$source_dir" "$scratch/no.tar.gz" x 2>&1) && fail "dist ran without git"
    else
      said=$(cmake --build "$scratch/from-archive" --target dist 2>&1) && fail "dist ran outside a checkout"
    fi
    echo "$said" | grep -q '^dist: the source archive needs git and a git checkout' ||
      fail "dist $where did not say what it needs: $said"
  done
  echo "check-package: dist outside a checkout and without git says that it needs both"
fi
