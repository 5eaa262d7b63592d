#!/usr/bin/env bash
# Usage: install_test.sh CMAKE BUILD_DIR
# Installs the build into a temporary prefix and runs the installed tool on
# the installed example, as a user of the package would.
set -euo pipefail
cmake=$1
build=$2

source "$(dirname "$0")/temp_install.sh"
for file in bin/quendral bin/quendral-view share/man/man1/quendral.1.gz \
  share/man/man1/quendral-view.1.gz share/doc/quendral/README.md share/doc/quendral/copyright \
  share/doc/quendral/changelog.gz share/doc/quendral/examples/topics.txt \
  share/bash-completion/completions/quendral share/bash-completion/completions/quendral-view \
  share/zsh/vendor-completions/_quendral share/fish/vendor_completions.d/quendral.fish \
  share/fish/vendor_completions.d/quendral-view.fish; do
  [[ -f "$prefix/$file" ]] || fail "$file not installed"
done
[[ -x "$prefix/bin/quendral" ]] || fail "bin/quendral is not executable"

# groff reports what man(1) would silently show wrong.
if command -v groff >/dev/null; then
  for page in quendral quendral-view; do
    warnings=$(gzip -dc "$prefix/share/man/man1/$page.1.gz" | groff -man -ww -z -Tutf8 2>&1)
    [[ -z $warnings ]] || fail "man page $page: $warnings"
  done
fi

# The Nth no-fill block of the EXAMPLES section of quendral(1), as written.
page_example() {
  gzip -dc "$prefix/share/man/man1/quendral.1.gz" | awk -v want="$1" '
    /^\.SH/ { examples = ($0 == ".SH EXAMPLES") }
    examples && /^\.fi/ { inside = 0 }
    examples && inside && block == want { print }
    examples && /^\.nf/ { inside = 1; block++ }
  '
}

mkdir "$work/run"
cp "$prefix/share/doc/quendral/examples/topics.txt" "$work/run/"
status=0
(cd "$work/run" && printf 'topics.txt topics.hlp\n' | "$prefix/bin/quendral" >console.out) ||
  status=$?
((status == 0)) || fail "installed quendral exited with $status"
tail -c 15 "$work/run/console.out" | cmp -s - <(printf '\r\nFinished.\r\n\r\n') ||
  fail "the run did not end with Finished."

# What the help file must hold, for an example of short lines with line ends:
# one record per label line, then every line with CR LF.
awk -v labels="$(grep -c '^~' "$work/run/topics.txt")" '
  function record() { if (open) printf "+ %-25s  %5d  %5d\r\n", name, start, count }
  { sub(/\r$/, ""); body = body $0 "\r\n" }
  /^~/ {
    record()
    name = substr($0, 2)
    sub(/^[ \t]+/, "", name)
    sub(/[ \t].*$/, "", name)
    start = NR + labels + 1
    count = 0
    open = 1
    next
  }
  open { count++ }
  END { record(); printf "%s", body }
' "$work/run/topics.txt" >"$work/expected.hlp"
cmp "$work/expected.hlp" "$work/run/topics.hlp" || fail "help file differs from the expected one"
# The manual's example shows the shipped help source and the help file built
# from it, line for line (CR LF line ends aside).
page_example 1 | cmp -s - <(tr -d '\r' <"$work/run/topics.txt") ||
  fail "quendral(1) shows another help source than examples/topics.txt"
page_example 3 | cmp -s - <(tr -d '\r' <"$work/run/topics.hlp") ||
  fail "quendral(1) shows another help file than the one built from examples/topics.txt"
"$prefix/bin/quendral-view" --check "$work/run/topics.hlp" >/dev/null ||
  fail "installed quendral-view finds fault with the help file"
echo "PASS: installed quendral built the example's help file"

# The manual's makefile rule, rendered by man and copied as a reader copies
# it, is one make runs.
if command -v man >/dev/null && command -v make >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/quendral.1.gz" 2>/dev/null |
    sed -n 's/^ *\(%\.hlp: %\.txt.*\)$/\1/p' >"$work/run/Makefile"
  [[ -s $work/run/Makefile ]] || fail "quendral(1) shows no makefile rule"
  cp "$work/run/topics.txt" "$work/run/other.txt"
  made=$(cd "$work/run" && make -n other.hlp 2>&1) ||
    fail "make refuses the manual's rule: $made"
  [[ $made == "quendral --strict other.txt other.hlp" ]] ||
    fail "the manual's rule runs '$made'"
fi
