#!/usr/bin/env bash
# Compiles every source that the build compiles inside a unity batch (test
# programs and window libraries, see TVC_UNITY_BUILD in CMakeLists.txt) on its
# own, with its target's flags and -fsyntax-only, and fails naming the first
# errors when one does not compile: a source must include what it uses, not
# lean on a header that an earlier source of its batch brought in. Run after
# the build of the folder (default build/), whose generated headers the
# sources include.
#   check-sources-alone.sh [FOLDER [PATTERN]]   PATTERN (grep -E) picks sources
#
# The first source of each batch is compiled on its own by the build itself,
# so when the build is up to date only the others are compiled again.
# Much of a check's time goes into parsing the same library headers
# (GoogleTest, Qt, the standard library) again and again, so the sources that
# share their flags share a precompiled header of them. Such a header holds
# only library headers that each of its sources reads before the first line
# of its own code anyway: the includes at the top of the source, and of the
# project headers that it includes at its top, up to the first line that is
# neither a comment nor an include. Reading them earlier changes nothing that
# the source's code sees, so a source that leans on a batch neighbour fails
# just as it would without it. The precompiled headers live in a temporary
# folder of FOLDER that the check removes when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
folder="${1:-build}"
pattern="${2:-.}"
commands="$folder/compile_commands.json"
[ -f "$commands" ] || { echo "check-sources-alone: $commands is missing" >&2; exit 2; }

# compile_commands.json as CMake writes it: "command" comes before "file" in
# each entry, one key a line.
compilers=()
sources=()
batch_objects=()
firsts=()
command=""
while IFS= read -r line; do
  case "$line" in
    *'"command": "'*)
      command="${line#*\"command\": \"}"
      command="${command%\",}"
      # JSON's escapes back to the shell text.
      command="${command//\\\\/$'\x01'}"
      command="${command//\\\"/\"}"
      command="${command//$'\x01'/\\}"
      ;;
    *'"file": "'*/Unity/unity_*_cxx.cxx'"'*)
      batch="${line#*\"file\": \"}"
      batch="${batch%\"*}"
      compiler="${command%% -o *}"
      object="${command#* -o }"
      object="${object%% *}"
      first=1
      while IFS= read -r source; do
        if [[ $source =~ $pattern ]]; then
          compilers+=("$compiler")
          sources+=("$source")
          batch_objects+=("$object")
          firsts+=("$first")
        fi
        first=0
      done < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$batch")
      ;;
  esac
done < "$commands"

if [ ${#sources[@]} -eq 0 ]; then
  echo "check-sources-alone: no unity batches in $commands"
  exit 0
fi
echo "check-sources-alone: compiling ${#sources[@]} batched sources on their own"
cd "$folder"
folder_path="$PWD"
scratch="$(mktemp -d "$folder_path/check-sources-alone.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# The first source of a batch comes first in the batch's compile too, with
# nothing before it: when the build is up to date (ninja has nothing to do
# for the batches), the build has compiled those on their own already.
declare -A unique_objects=()
for object in "${batch_objects[@]}"; do
  unique_objects["$object"]=1
done
built=0
if [ -f build.ninja ] && command -v ninja >/dev/null &&
  ninja -n "${!unique_objects[@]}" 2>/dev/null | grep -q 'no work to do'; then
  built=1
fi
todo=()
for i in "${!sources[@]}"; do
  [ "$built" = 1 ] && [ "${firsts[$i]}" = 1 ] && continue
  todo+=("$i")
done

# The project's header folders among the -I folders of a compiler command: the
# source tree and the build folder (generated headers). Angle includes found
# there are project headers too; any other is a library header.
project_dirs=()
set_project_dirs() {
  project_dirs=()
  local word
  for word in $1; do
    case "$word" in
      -I"$root"* | -I"$folder_path"*) project_dirs+=("${word#-I}") ;;
    esac
  done
}

# Sets `header` to the project header that #include NAME names, looked up as
# the compiler does (a quoted name first beside the including file), or to
# nothing.
find_project_header() { # NAME QUOTED INCLUDING_FILE
  local dir
  header=""
  if [ "$2" = 1 ] && [ -f "${3%/*}/$1" ]; then
    header="${3%/*}/$1"
    return
  fi
  for dir in "${project_dirs[@]}"; do
    [ -f "$dir/$1" ] && { header="$dir/$1"; return; }
  done
  return 0
}

# Walks FILE's lines up to its first line of code, following the project
# headers it includes there; appends the library headers met on the way to
# `leading` and sets `reached_code` once a line of code is met.
leading=()
reached_code=0
declare -A walked=()
walk_top() { # FILE
  local file="$1" line text name quoted header in_comment=0
  walked["$file"]=1
  while IFS= read -r line || [ -n "$line" ]; do
    text="${line#"${line%%[![:space:]]*}"}"
    if [ "$in_comment" = 1 ]; then
      [[ $text == *'*/'* ]] || continue
      in_comment=0
      text="${text#*\*/}"
      text="${text#"${text%%[![:space:]]*}"}"
    fi
    case "$text" in
      '' | '//'*) continue ;;
      '/*'*)
        [[ ${text#/\*} == *'*/'* ]] || { in_comment=1; continue; }
        text="${text#/\*}"
        text="${text#*\*/}"
        [[ $text =~ ^[[:space:]]*(//.*)?$ ]] && continue
        reached_code=1
        return
        ;;
      '#pragma once') continue ;;
    esac
    if [[ $text =~ ^#[[:space:]]*include[[:space:]]*\<([^\>]+)\>[[:space:]]*(//.*)?$ ]]; then
      name="${BASH_REMATCH[1]}"
      quoted=0
    elif [[ $text =~ ^#[[:space:]]*include[[:space:]]*\"([^\"]+)\"[[:space:]]*(//.*)?$ ]]; then
      name="${BASH_REMATCH[1]}"
      quoted=1
    else
      reached_code=1
      return
    fi
    find_project_header "$name" "$quoted" "$file"
    if [ -n "$header" ]; then
      [ -n "${walked[$header]:-}" ] && continue
      walk_top "$header"
      [ "$reached_code" = 1 ] && return
    elif [ "$quoted" = 1 ]; then
      # Not a project header: let the compiler read it where the source does.
      reached_code=1
      return
    elif [[ " ${leading[*]} " != *" <$name> "* ]]; then
      leading+=("<$name>")
    fi
  done < "$file"
}

# The library headers each source reads at its top, and the sources grouped
# by their flags: a precompiled header serves only sources of the flags it
# was built with.
declare -A group_of_flags=()
group_flags=()
group_members=()
declare -A source_headers=()
for i in "${todo[@]}"; do
  set_project_dirs "${compilers[$i]}"
  leading=()
  reached_code=0
  walked=()
  walk_top "${sources[$i]}"
  source_headers[$i]="${leading[*]}"
  group="${group_of_flags[${compilers[$i]}]:-}"
  if [ -z "$group" ]; then
    group=${#group_flags[@]}
    group_of_flags["${compilers[$i]}"]=$group
    group_flags+=("${compilers[$i]}")
    group_members+=("")
  fi
  group_members[$group]+="$i "
done

# What parsing a header costs, roughly: GoogleTest and each Qt header bring in
# far more than a standard header on top of what is there already.
header_weight() { # HEADER
  case "$1" in
    '<gtest/'*) weight=20 ;;
    '<Q'*) weight=5 ;;
    *) weight=1 ;;
  esac
}
# Building a precompiled header costs about six times what it saves each
# source that uses it (measured with GCC 12 on GoogleTest and Qt: loading it
# is not free, and the source's own code and the templates it instantiates
# take most of a check): it pays only where many sources share it.
pch_cost=6

# Within a group, header sets are bit masks over its (at most 62) heaviest
# headers; lighter ones beyond those are left to each source. The candidates
# are the header sets of the group's sources and what any two of them share.
# Candidates are taken one at a time, the one that saves most beyond what the
# chosen ones already save, while one saves anything; each source then uses
# the heaviest chosen header it reads all of.
pch_flags=()
pch_masks=()
pch_names=()
source_pch=()
for group in "${!group_flags[@]}"; do
  read -r -a members <<<"${group_members[$group]}"
  declare -A count=()
  for m in "${members[@]}"; do
    for h in ${source_headers[$m]}; do
      count[$h]=$((${count[$h]:-0} + 1))
    done
  done
  names=()
  for h in "${!count[@]}"; do
    header_weight "$h"
    printf '%05d %05d %s\n' $((99999 - weight)) $((99999 - count[$h])) "$h"
  done | sort | head -n 62 >"$scratch/order"
  declare -A bit=()
  bit_weights=()
  while read -r _ _ h; do
    bit[$h]=$((1 << ${#names[@]}))
    header_weight "$h"
    bit_weights+=("$weight")
    names+=("$h")
  done <"$scratch/order"
  declare -A mask=()
  for m in "${members[@]}"; do
    mask[$m]=0
    for h in ${source_headers[$m]}; do
      mask[$m]=$((mask[$m] | ${bit[$h]:-0}))
    done
  done
  declare -A candidate=()
  for a in "${members[@]}"; do
    candidate[${mask[$a]}]=1
    for b in "${members[@]}"; do
      [ "$b" -gt "$a" ] && candidate[$((mask[$a] & mask[$b]))]=1
    done
  done
  sets=()
  set_users=()
  set_weights=()
  for c in "${!candidate[@]}"; do
    [ "$c" != 0 ] || continue
    users=""
    n=0
    for m in "${members[@]}"; do
      if [ $((c & ~mask[$m])) = 0 ]; then
        users+="$m "
        n=$((n + 1))
      fi
    done
    [ "$n" -ge 2 ] || continue
    weight=0
    for k in "${!names[@]}"; do
      [ $((c >> k & 1)) = 1 ] && weight=$((weight + bit_weights[k]))
    done
    sets+=("$c")
    set_users+=("$users")
    set_weights+=("$weight")
  done
  declare -A saved=()
  declare -A chosen=()
  while :; do
    best=-1
    best_gain=0
    for k in "${!sets[@]}"; do
      gain=$((-set_weights[k] * pch_cost))
      for u in ${set_users[$k]}; do
        more=$((set_weights[k] - ${saved[$u]:-0}))
        [ "$more" -gt 0 ] && gain=$((gain + more))
      done
      [ "$gain" -gt "$best_gain" ] && { best=$k; best_gain=$gain; }
    done
    [ "$best" -ge 0 ] || break
    for u in ${set_users[$best]}; do
      if [ "${set_weights[best]}" -gt "${saved[$u]:-0}" ]; then
        saved[$u]=${set_weights[best]}
        chosen[$u]=${sets[$best]}
      fi
    done
  done
  # One precompiled header for each set that a source ended with.
  declare -A pch_of=()
  for u in "${!chosen[@]}"; do
    c=${chosen[$u]}
    if [ -z "${pch_of[$c]:-}" ]; then
      pch_of[$c]=${#pch_flags[@]}
      list=""
      for k in "${!names[@]}"; do
        [ $((c >> k & 1)) = 1 ] && list+="${names[$k]} "
      done
      pch_flags+=("${group_flags[$group]}")
      pch_names+=("$list")
    fi
    source_pch[$u]=${pch_of[$c]}
  done
  unset count bit mask candidate saved chosen pch_of
done

# The precompiled headers first (a failed one is left out: its sources are
# then checked without one), then the sources, each with its header;
# -Winvalid-pch says so should the compiler not use it.
builds=()
for pch in "${!pch_flags[@]}"; do
  for header in ${pch_names[$pch]}; do
    echo "#include $header"
  done >"$scratch/pch$pch.h"
  builds+=("${pch_flags[$pch]} -x c++-header -o $scratch/pch$pch.h.gch $scratch/pch$pch.h \
>/dev/null 2>&1 || rm -f $scratch/pch$pch.h $scratch/pch$pch.h.gch")
done
if [ ${#builds[@]} -gt 0 ]; then
  printf '%s\0' "${builds[@]}" | xargs -0 -n1 -P "$(nproc)" sh -c || true
fi

checks=()
for i in "${todo[@]}"; do
  prefix="$scratch/pch${source_pch[$i]:-none}.h"
  if [ -f "$prefix" ]; then
    checks+=("${compilers[$i]} -fsyntax-only -Winvalid-pch -Wno-error=invalid-pch -include $prefix ${sources[$i]}")
  else
    checks+=("${compilers[$i]} -fsyntax-only ${sources[$i]}")
  fi
done
if ! printf '%s\0' "${checks[@]}" | xargs -0 -n1 -P "$(nproc)" sh -c; then
  echo "check-sources-alone: a source above does not compile on its own" >&2
  exit 1
fi
echo "check-sources-alone: every batched source compiles on its own"
