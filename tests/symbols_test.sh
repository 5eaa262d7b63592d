#!/usr/bin/env bash
# Usage: symbols_test.sh LIBRARY SYMBOLS_FILE
# The shared library exports the C interface and nothing else: its dynamic
# symbols, names and versions, are exactly those of the symbols file kept in
# the tree (Debian's format, which the package ships too). A symbol that goes
# or changes breaks programs built against the library; one that comes must
# be added to the file on purpose.
set -euo pipefail
library=$1
symbols=$2

# The version node itself shows as an absolute symbol of its own name.
exported=$(nm -D --defined-only "$library" |
  awk '{ sub("@@", "@", $3); if ($2 == "A" && $3 !~ /@/) $3 = $3 "@" $3; print $3 }' | sort)
listed=$(awk '/^ / { print $1 }' "$symbols" | sort)
if [[ $exported != "$listed" ]]; then
  echo "FAIL: the library's exports differ from $symbols (< exported, > listed):"
  diff <(echo "$exported") <(echo "$listed") || true
  exit 1
fi
soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[[ $soname == "$(awk 'NR == 1 { print $1 }' "$symbols")" ]] || {
  echo "FAIL: SONAME $soname is not the one $symbols names"
  exit 1
}
echo "PASS: $(wc -l <<<"$exported") symbols, as listed"
