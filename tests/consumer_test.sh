#!/usr/bin/env bash
# Usage: consumer_test.sh CMAKE BUILD_DIR SOURCE_DIR [skip]
# Installs the build into a temporary prefix and builds the example programs
# as a program outside the tree would, against the installed files alone:
# once through find_package(Quendral), once through pkg-config, each with the
# shared library, and the C one once more with the static library. Each runs
# on the example's help file and must print what quendral-view prints.
set -euo pipefail
cmake=$1
build=$2
sources=$3
[[ ${4:-} != skip ]] || exit 77

source "$(dirname "$0")/temp_install.sh"
# Only what is installed: a copy of the examples, away from the tree.
cp -r "$sources/examples" "$work/examples"
view="$prefix/bin/quendral-view"
# The library folder may be lib/ or one per architecture.
pc=$(find "$prefix" -name quendral.pc)
[[ -n $pc ]] || fail "quendral.pc not installed"
libdir=$(dirname "$(dirname "$pc")")
for file in "$libdir/libquendral.so.1" "$libdir/libquendral.a" "$prefix/include/quendral/reader.h" \
  "$prefix/include/quendral/reader.hpp" "$libdir/cmake/Quendral/QuendralConfig.cmake"; do
  [[ -e $file ]] || fail "$file not installed"
done
page="$prefix/share/man/man3/quendral-reader.3.gz"
[[ -f $page ]] || fail "quendral-reader(3) not installed"
if command -v groff >/dev/null; then
  warnings=$(gzip -dc "$page" | groff -man -ww -z -Tutf8 2>&1)
  [[ -z $warnings ]] || fail "man page quendral-reader(3): $warnings"
fi
export LD_LIBRARY_PATH="$libdir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
(cd "$work" && printf 'examples/topics.txt topics.hlp\n' | "$prefix/bin/quendral" >/dev/null) ||
  fail "quendral did not build the example's help file"
help="$work/topics.hlp"

# Runs one example program on every block and on a misspelt name.
compare() {
  local program=$1 name
  for name in $("$view" "$help" | awk '{print $1}'); do
    cmp -s <("$view" "$help" "$name") <("$program" "$help" "$name") ||
      fail "$(basename "$program") prints block $name otherwise than quendral-view"
  done
  if "$program" "$help" no-such-block >/dev/null 2>&1; then
    fail "$(basename "$program") succeeds on a block that is not there"
  fi
}

# find_package, the way examples/CMakeLists.txt builds them.
"$cmake" -S "$work/examples" -B "$work/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null || fail "find_package(Quendral) configure failed"
"$cmake" --build "$work/with-cmake" >/dev/null || fail "the examples do not build with CMake"
compare "$work/with-cmake/show_block"
compare "$work/with-cmake/show_block_cc"
# The C++ example names the close blocks as quendral-view does.
cmp -s <("$work/with-cmake/show_block_cc" "$help" Intro | sed 's/^closest: //') \
  <("$view" "$help" Intro 2>&1 | sed "s/.*closest: //; s/', '/\n/g; s/'//g") ||
  fail "show_block_cc offers other close names than quendral-view"

# pkg-config, with the compilers by hand.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[[ $(pkg-config --modversion quendral) == "$("$view" --version | awk 'NR == 1 {print $2}')" ]] ||
  fail "quendral.pc gives another version than the programs"
cc -std=c99 -Wall -Werror -o "$work/show_block_pc" "$work/examples/show_block.c" \
  $(pkg-config --cflags --libs quendral) || fail "the C example does not build with pkg-config"
c++ -std=c++17 -Wall -Werror -o "$work/show_block_cc_pc" "$work/examples/show_block.cc" \
  $(pkg-config --cflags --libs quendral) || fail "the C++ example does not build with pkg-config"
compare "$work/show_block_pc"
compare "$work/show_block_cc_pc"
# The static library: a C program needs only what quendral.pc names.
cc -std=c99 -o "$work/show_block_static" "$work/examples/show_block.c" \
  $(pkg-config --cflags quendral) "$libdir/libquendral.a" \
  $(pkg-config --libs-only-l --static quendral | sed 's/-lquendral//') ||
  fail "the C example does not build with the static library"
readelf -d "$work/show_block_static" | grep -q 'libquendral' &&
  fail "the static build links the shared library"
compare "$work/show_block_static"
echo "PASS: the examples build against the installed library both ways and print what quendral-view prints"
