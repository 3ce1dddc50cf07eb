#!/usr/bin/env bash
# The programs as a user gets them. First `cmake --install` into a DESTDIR:
# the file list, then the installed programs run from there (quilla-pcsim on
# both programs and on CALC.COM, quilla-calc on a terminal under tmux). Then
# the Debian package: made with cpack, its fields and dependencies checked,
# installed with dpkg into a throwaway root (unpacked with dpkg -x where dpkg
# may not install), its file list checked and its programs run from there,
# and linted with lintian: errors fail, and so does any tag besides the two
# that docs/building.md lists.
#
#   bash tests/packaging/package_test.sh BUILD_DIR DOS EMULATOR VERSION
#
# DOS and EMULATOR (0 or 1) say whether the build has the DOS executables
# and the CPU emulator; VERSION is the project's.
# Exit status: 0 passed, 1 failed, 77 when a tool it needs is missing.
set -euo pipefail

build=$(cd "$1" && pwd)
with_dos=$2
with_emulator=$3
version=$4
package=quilla-accessories

missing=()
for tool in cmake cpack dpkg dpkg-deb dpkg-shlibdeps file gzip lintian tmux; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "package_test: missing ${missing[*]} (bash scripts/setup default installs them)" >&2
  exit 77
fi

work=$(mktemp -d)
# The tmux server's socket lives in the test's folder, so that it goes with it.
export TMUX_TMPDIR="$work"
socket="quilla-package-$$"
cleanup() {
  tmux -L "$socket" kill-server >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE: ends the test; a long message (a whole report) is cut.
fail() {
  local message="$*"
  echo "package_test: ${message:0:4000}" >&2
  exit 1
}

# expected_files PREFIX: every file the programs install, sorted.
expected_files() {
  local prefix=$1 page
  {
    for page in calc orderform pcsim; do
      echo "$prefix/bin/quilla-$page"
      echo "$prefix/share/man/man1/quilla-$page.1.gz"
    done
    echo "$prefix/share/doc/$package/copyright"
    echo "$prefix/share/doc/$package/changelog.gz"
    if [ "$with_dos" = 1 ]; then
      echo "$prefix/share/$package/CALC.COM"
      echo "$prefix/share/$package/ORDERFRM.COM"
      echo "$prefix/share/$package/QPOP.COM"
    fi
  } | LC_ALL=C sort
}

# check_files WHAT ROOT PREFIX: the regular files under ROOT are exactly the
# expected ones, the programs are stripped and the manual pages readable.
check_files() {
  local what=$1 root=$2 prefix=$3 got
  got=$(cd "$root" && find . -type f -printf '/%P\n' | LC_ALL=C sort)
  if [ "$got" != "$(expected_files "$prefix")" ]; then
    fail "$what: the files are not the expected ones:
$(diff <(expected_files "$prefix") <(echo "$got") || true)"
  fi
  for program in calc orderform pcsim; do
    file "$root$prefix/bin/quilla-$program" | grep -q 'ELF.*, stripped' ||
      fail "$what: quilla-$program is not a stripped executable"
    zcat "$root$prefix/share/man/man1/quilla-$program.1.gz" | grep -q "^\.TH QUILLA-${program^^} 1" ||
      fail "$what: the manual page quilla-$program.1.gz does not start as the page of quilla-$program"
  done
}

# pcsim_runs BIN SHARE: the installed runner runs both programs and, with the
# emulator, the installed CALC.COM.
pcsim_runs() {
  local bin=$1 share=$2 out
  out=$("$bin/quilla-pcsim" --keys '10/4{Enter}' calc /QX) || fail "quilla-pcsim calc failed"
  grep -q '│           2\.50│ =║' <<<"$out" || fail "quilla-pcsim calc did not show 2.50: $out"
  out=$("$bin/quilla-pcsim" --keys ' ' orderform) || fail "quilla-pcsim orderform failed"
  grep -q '"exit_code": 0,' <<<"$out" || fail "quilla-pcsim orderform did not end with 0: $out"
  grep -q '"printer": "[0-9a-f]\{200,\}' <<<"$out" || fail "quilla-pcsim orderform printed nothing: $out"
  if [ "$with_dos" = 1 ] && [ "$with_emulator" = 1 ]; then
    out=$("$bin/quilla-pcsim" --exe "$share/CALC.COM" --keys '12+30=' /QX) ||
      fail "quilla-pcsim --exe CALC.COM failed"
    grep -q '│          42\.00│ =║' <<<"$out" || fail "CALC.COM did not show 42.00: $out"
  fi
}

# --- cmake --install into a DESTDIR -----------------------------------------
destdir="$work/destdir"
prefix=/usr/local
DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" --strip >"$work/install.log" ||
  fail "cmake --install failed: $(cat "$work/install.log")"
check_files "cmake --install" "$destdir" "$prefix"
pcsim_runs "$destdir$prefix/bin" "$destdir$prefix/share/$package"

# The installed calculator on a terminal: tmux at 80 x 25, 6*7=, then Esc.
cat >"$work/tmux.conf" <<'EOF'
set -g status off
set -g default-terminal tmux-256color
set -g escape-time 0
EOF
tmux_() { LANG=C.UTF-8 LC_ALL= tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
# wait_for TEXT: until the pane shows TEXT, for at most 10 seconds.
wait_for() {
  local i
  for ((i = 0; i < 100; i++)); do
    tmux_ capture-pane -p -t package 2>/dev/null | grep -qF "$1" && return 0
    sleep 0.1
  done
  return 1
}
tmux_ new-session -d -s package -x 80 -y 25 -e LANG=C.UTF-8 -e LC_ALL= -e QUILLA_SOUND=off \
  "cd '$work' && '$destdir$prefix/bin/quilla-calc' /QX; echo \$? > calc-exit; sleep 60"
wait_for '╔════' || fail "the installed quilla-calc did not draw its frame: $(tmux_ capture-pane -p -t package)"
tmux_ send-keys -t package -l '6*7='
wait_for '42.00│ =║' || fail "the installed quilla-calc did not show 42.00: $(tmux_ capture-pane -p -t package)"
tmux_ send-keys -t package Escape
for ((i = 0; i < 100; i++)); do
  [ -s "$work/calc-exit" ] && break
  sleep 0.1
done
[ "$(cat "$work/calc-exit" 2>/dev/null)" = 0 ] ||
  fail "the installed quilla-calc did not end with 0 after Esc: '$(cat "$work/calc-exit" 2>/dev/null)'"
echo "package_test: cmake --install: files, quilla-pcsim and quilla-calc under tmux passed"

# --- the Debian package ------------------------------------------------------
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb="$work/cpack/${package}_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$work/cpack")"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
depends=$(field Depends)
# The C++ run time is linked into the programs (apps/CMakeLists.txt); zlib
# and the CPU emulator, which pcsim loads when it needs them, are named by hand.
wanted=(libc6 libtinfo6 zlib1g)
[ "$with_emulator" = 1 ] && wanted+=(libunicorn2)
depends_names=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for library in "${wanted[@]}"; do
  grep -qxF "$library" <<<"$depends_names" || fail "Depends lacks $library: $depends"
done
[ "$(field Recommends)" = libasound2 ] || fail "Recommends is '$(field Recommends)', not libasound2"
# The changelog's newest entry is this version.
changelog=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/doc/$package/changelog.gz" | zcat | head -1)
[[ "$changelog" == "$package ($version) "* ]] ||
  fail "the changelog's newest entry is not $version: $changelog"

# dpkg into a root of its own: an empty database, no dependencies there
# (--force-depends), and every path the package holds (--path-include undoes
# a host's path-exclude, as container images set for manual pages).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
if PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --force-depends --force-not-root \
  --path-include='*' --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1; then
  listed=$(dpkg --root="$root" -L "$package" | while read -r path; do
    [ -d "$root$path" ] || echo "$path"
  done | LC_ALL=C sort)
  [ "$listed" = "$(expected_files /usr)" ] ||
    fail "dpkg -L lists other files:
$(diff <(expected_files /usr) <(echo "$listed") || true)"
  rm -rf "$root/var"
  how="installed with dpkg --root"
else
  echo "package_test: dpkg --root cannot install here, unpacking with dpkg -x:" \
    "$(tail -1 "$work/dpkg.log")" >&2
  rm -rf "$root" && mkdir -p "$root"
  dpkg -x "$deb" "$root"
  how="unpacked with dpkg -x"
fi
check_files "the package ($how)" "$root" /usr
pcsim_runs "$root/usr/bin" "$root/usr/share/$package"
echo "package_test: $(basename "$deb") $how: files and quilla-pcsim passed; Depends: $depends"

# lintian: errors fail the test, the rest is shown.
set +e
lintian --fail-on error --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
set -e
grep -v 'running with root privileges is not recommended' "$work/lintian.log" | sed 's/^/lintian: /' || true
[ "$lintian_status" -eq 0 ] || fail "lintian found errors (exit status $lintian_status)"
# What docs/building.md says it notes, and nothing else: the two hardening
# tags of a build with its own flags (a misspelt word in a program's strings
# once came on top).
others=$(grep -E '^[EWIPX]: ' "$work/lintian.log" |
  grep -vE ': hardening-no-(bindnow|fortify-functions) ' || true)
[ -z "$others" ] || fail "lintian noted more than docs/building.md says: $others"
echo "package_test: lintian found no errors, and noted only the hardening tags"
