#!/usr/bin/env bash
# pcsim loads zlib and the terminfo library by name when a picture or a cast
# first needs them, and cairo for a PDF of the printer's output. This checks
# the built executable (the suites run pcsim's code in their own process,
# which links the first two): it maps none of them at its start, a picture,
# a cast and a PDF still come out, and where a library lacks its calls each
# says which and ends with 1, having written nothing.
#
#   host_libraries_test.sh PCSIM NO_SYMBOLS_LIBRARY ZLIB_SONAME TINFO_SONAME
set -euo pipefail
pcsim=$1 no_symbols=$2 zlib=$3 tinfo=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "host_libraries_test: $*" >&2
  exit 1
}

# Nothing but the C library before main.
if command -v ldd >/dev/null; then
  needed=$(ldd "$pcsim" | grep -E "$zlib|$tinfo|libcairo" || true)
  [ -z "$needed" ] || fail "pcsim maps at its start: $needed"
fi

"$pcsim" --keys 12 --png "$work/calc.png" --cast "$work/calc.cast" calc /QX >/dev/null ||
  fail "pcsim --png --cast ended with $?"
[ "$(head -c 8 "$work/calc.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
  fail "no PNG written"
head -1 "$work/calc.cast" | grep -q '"version": 2' || fail "no cast written"
"$pcsim" --keys ' ' --printer-pdf "$work/form.pdf" orderform >/dev/null ||
  fail "pcsim --printer-pdf ended with $?"
[ "$(head -c 5 "$work/form.pdf")" = "%PDF-" ] || fail "no PDF written"

# Each library replaced by one without symbols.
mkdir "$work/lib"
ln -s "$no_symbols" "$work/lib/$zlib"
ln -s "$no_symbols" "$work/lib/$tinfo"
ln -s "$no_symbols" "$work/lib/libcairo.so.2"
check() {  # OPTION FILE WANTED
  local status=0
  LD_LIBRARY_PATH="$work/lib" "$pcsim" --keys 1 "$1" "$work/$2" calc /QX >/dev/null \
    2>"$work/err" || status=$?
  [ "$status" = 1 ] || fail "$1 with no usable library ended with $status"
  grep -qF "$3" "$work/err" || fail "$1: '$3' not in: $(cat "$work/err")"
  [ ! -e "$work/$2" ] || fail "$1 wrote $2 all the same"
}
check --png no.png "pcsim: zlib ($zlib) lacks crc32"
check --cast no.cast "the terminfo library ($tinfo) lacks setupterm"
check --printer-pdf no.pdf "pcsim: --printer-pdf: cairo (libcairo.so.2) lacks cairo_pdf_surface_create_for_stream"
# A run with neither still runs.
LD_LIBRARY_PATH="$work/lib" "$pcsim" --keys 1 calc /QX >/dev/null || fail "a plain run failed"
echo "host_libraries_test: passed"
