#!/usr/bin/env bash
# Golden files of the assembler and both C compilers: every source under
# asm/ and c/ is built by the command-line tools in a scratch folder, and what
# they produce is compared with the files under expected/:
#
#   asm/NAME.zq80asm  ->  NAME.hex (the .bin bytes, when the source has
#                         genbinary), NAME.lst (the listing, with genlist),
#                         NAME.msg (the output pane's lines and the exit status)
#   c/NAME.c          ->  NAME.smallc.zq80asm, NAME.smallc.msg (ccbuild)
#                         NAME.fastc.zq80asm,  NAME.fastc.msg  (ccbuild --fast)
#
# A difference is printed as a unified diff. With --update the expected files
# are rewritten from the outputs instead (review them with git diff).
#
#   golden.sh [--update] [--bin DIR] [NAME...]
#
# DIR holds asmbuild and ccbuild (default: build/bin of the source tree).
# NAMEs limit the run to those sources (without extension).
# Exit status: 0 all equal (or updated), 1 a difference, 2 bad usage or a
# missing tool.
set -u
export LC_ALL=C

here=$(cd "$(dirname "$0")" && pwd)
bin="$here/../../build/bin"
update=0
names=()
while [ $# -gt 0 ]; do
  case "$1" in
    --update) update=1 ;;
    --bin)
      [ $# -ge 2 ] || { echo "usage: golden.sh [--update] [--bin DIR] [NAME...]" >&2; exit 2; }
      bin=$2
      shift
      ;;
    -h | --help)
      sed -n '2,20p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    -*)
      echo "usage: golden.sh [--update] [--bin DIR] [NAME...]" >&2
      exit 2
      ;;
    *) names+=("$1") ;;
  esac
  shift
done
for tool in asmbuild ccbuild; do
  [ -x "$bin/$tool" ] || { echo "golden.sh: $bin/$tool not built" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/golden.XXXXXX")
trap 'rm -rf "$work"' EXIT
expected="$here/expected"
mkdir -p "$expected"
differences=0
checked=0
declare -A seen

wanted() {
  [ ${#names[@]} -eq 0 ] && return 0
  local n
  for n in "${names[@]}"; do [ "$n" = "$1" ] && return 0; done
  return 1
}

# The tool's lines without what changes from run to run: the time a build
# took and the scratch folder's path.
messages() {
  sed -e 's/^\(Fordítási idő (ms):\).*/\1 <time>/' -e "s|$1/||g" -e "s|$1|.|g"
}

# Compares one output with its expected file, or replaces the expected file.
check() {
  local actual=$1 name=$2
  checked=$((checked + 1))
  seen[$name]=1
  if [ $update -eq 1 ]; then
    if ! cmp -s "$actual" "$expected/$name"; then
      cp "$actual" "$expected/$name"
      echo "updated expected/$name"
    fi
  elif [ ! -f "$expected/$name" ]; then
    echo "missing expected/$name (run golden.sh --update)"
    differences=$((differences + 1))
  elif ! diff -u --label "expected/$name" --label "actual/$name" "$expected/$name" "$actual"; then
    differences=$((differences + 1))
  fi
}

# An output file, or a line saying that the tool wrote none.
produced() {
  if [ -f "$1" ]; then cat "$1"; else echo "(not written)"; fi
}

for source in "$here"/asm/*.zq80asm; do
  name=$(basename "$source" .zq80asm)
  wanted "$name" || continue
  dir="$work/asm-$name"
  mkdir -p "$dir"
  cp "$here"/asm/* "$dir/"
  (cd "$dir" && "$bin/asmbuild" "$name.zq80asm" >out.txt 2>&1; echo "exit status: $?" >>out.txt)
  messages "$dir" <"$dir/out.txt" >"$dir/$name.msg"
  if [ -f "$dir/$name.bin" ]; then
    od -A x -t x1 -v -w16 "$dir/$name.bin" >"$dir/$name.hex"
  else
    echo "(not written)" >"$dir/$name.hex"
  fi
  produced "$dir/$name.lst" >"$dir/$name.lst.out"
  check "$dir/$name.hex" "$name.hex"
  check "$dir/$name.lst.out" "$name.lst"
  check "$dir/$name.msg" "$name.msg"
done

for source in "$here"/c/*.c; do
  name=$(basename "$source" .c)
  wanted "$name" || continue
  for compiler in smallc fastc; do
    dir="$work/$compiler-$name"
    mkdir -p "$dir"
    cp "$here"/c/* "$dir/"
    flags=()
    [ $compiler = fastc ] && flags=(--fast)
    (cd "$dir" && "$bin/ccbuild" "${flags[@]}" "$name.c" >out.txt 2>&1; echo "exit status: $?" >>out.txt)
    messages "$dir" <"$dir/out.txt" >"$dir/$name.$compiler.msg"
    produced "$dir/$name.gen.zq80asm" >"$dir/$name.$compiler.zq80asm"
    check "$dir/$name.$compiler.zq80asm" "$name.$compiler.zq80asm"
    check "$dir/$name.$compiler.msg" "$name.$compiler.msg"
  done
done

# Expected files whose source is gone (only on a run over every source).
if [ ${#names[@]} -eq 0 ]; then
  for file in "$expected"/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    [ -n "${seen[$name]:-}" ] && continue
    if [ $update -eq 1 ]; then
      rm -f "$file"
      echo "removed expected/$name (its source is gone)"
    else
      echo "expected/$name has no source any more (run golden.sh --update)"
      differences=$((differences + 1))
    fi
  done
fi

if [ $update -eq 0 ] && [ $differences -gt 0 ]; then
  echo
  echo "$differences golden files differ, are missing or are left over ($checked checked)."
  echo "If the new output is right, rewrite them with"
  echo "  cmake --build build --target golden_update"
  echo "(or bash tests/golden/golden.sh --update) and commit the changed files under tests/golden/expected/."
  exit 1
fi
echo "$checked golden files checked"
exit 0
