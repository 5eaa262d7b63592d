#!/usr/bin/env bash
# Usage: nothing_lost_test.sh QUENDRAL
# The built tool as a shell runs it, where a fault shows only from outside:
# closed and full standard streams, write failures with their reasons, the
# order of the sync and the rename, file systems and folders that take no
# temporary file, and every ending signal at the moment a help file is being
# written (strace delivers it on a chosen write). Cases that need strace, a
# mount or root say so and are passed over when the machine cannot run them.
set -uo pipefail
tool=$(realpath "$1")
work=$(mktemp -d)
mounted=""
cleanup() {
  [[ -n $mounted ]] && umount "$mounted" 2>/dev/null
  chmod -R u+rwx "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
skip() { echo "skipped: $*" >&2; }
expect() { # WHAT EXPECTED ACTUAL
  [[ $2 == "$3" ]] || fail "$1: expected [$2], got [$3]"
}
holds() { # WHAT FILE BYTES-FILE
  cmp -s "$2" "$3" || fail "$1: $2 does not hold what $3 does"
}
have_strace() { command -v strace >/dev/null; }
# True when the working folder holds a hidden name, as temporary files have.
hidden_left() { find . -mindepth 1 -maxdepth 1 -name '.*' | grep -q .; }
# LeakSanitizer cannot work under ptrace: a sanitized tool runs without it there.
traced() { ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace "$@"; }

printf 'OLD\r\n' >old.bytes
# The worked source: LF line ends, so that the body goes out by write(2).
printf '~a\nalpha\n~b\nbeta\n' >src.txt
# The same text with CR LF line ends: the body goes by the system's copy.
printf '~a\r\nalpha\r\n~b\r\nbeta\r\n' >crlf.txt
printf '~a\n~a\n' >warned.txt
# Large enough for many writes of the holding area, index first.
awk 'BEGIN { for (i = 0; i < 10000; i++) printf "~l%d\n%s\n", i, "text text text text" }' >big.txt

# What a build of src.txt writes, to compare with.
"$tool" src.txt new.bytes || exit 1

# 1. Standard streams: one closed at the start fails as closed, a full one
# says so; /dev/null as both standard output and help file still builds.
stream_cases() {
  local got rc
  got=$("$tool" src.txt - 2>&1 >&-)
  rc=$?
  expect "help file to a closed standard output" \
    "1 quendral: standard output: cannot write: Bad file descriptor" "$rc $got"
  got=$("$tool" --help 2>&1 >&-)
  rc=$?
  expect "--help to a closed standard output" "1 quendral: write error: Bad file descriptor" \
    "$rc $got"
  got=$("$tool" --help 2>&1 >/dev/full)
  rc=$?
  expect "--help to a full device" "1 quendral: write error: No space left on device" \
    "$rc $got"
  got=$("$tool" src.txt /dev/full 2>&1)
  rc=$?
  expect "help file on a full device" \
    "1 quendral: /dev/full: cannot write: No space left on device" "$rc $got"
  got=$("$tool" src.txt /dev/null 2>&1 >/dev/null)
  rc=$?
  expect "/dev/null as standard output and help file" "0 " "$rc $got"
  printf 'src.txt' >stdin.txt
  # shellcheck disable=SC2094 # the very case: the help file is standard input's
  got=$("$tool" src.txt stdin.txt 2>&1 <stdin.txt)
  rc=$?
  expect "standard input's file as help file" \
    "1 quendral: stdin.txt: cannot create: standard input, output or error uses it" \
    "$rc $got"
  expect "standard input's file kept" "src.txt" "$(cat stdin.txt)"
}
stream_cases

# 2. A write that fails names its reason, in the index, in a translated body
# and in a body the system copies (a size limit between index and body).
# The index fits 1 KiB, the body does not: LF line ends are translated, CR LF
# ones go by the system's copy.
awk 'BEGIN { printf "~a\n"; for (i = 0; i < 100; i++) print "line line line line" }' >lf.long
awk 'BEGIN { printf "~a\r\n"; for (i = 0; i < 100; i++) printf "line line line line\r\n" }' \
  >crlf.long
for source in lf.long crlf.long; do
  got=$( (ulimit -f 1 && "$tool" "$source" limited.hlp) 2>&1)
  rc=$?
  expect "size limit, $source" "1 quendral: limited.hlp: cannot write: File too large" \
    "$rc $got"
done

# 3. Replacing: the file on the disk before its name leads to it; set-id and
# sticky bits kept; a link that leads nowhere is not followed; a long name
# still gets a temporary file, so a second hard link keeps the old file.
if have_strace; then
  cp old.bytes synced.hlp
  traced -f -qq -o trace.txt -e trace=fsync,fdatasync,rename,renameat,renameat2 \
    "$tool" src.txt synced.hlp
  order=$(grep -oE '^[0-9]+ +(fsync|fdatasync|rename[a-z0-9]*)' trace.txt |
    awk '{print $2}' | tr '\n' ' ')
  [[ $order == fsync\ rename* || $order == fdatasync\ rename* ]] ||
    fail "sync before rename: system calls in order: $order"
else
  skip "the order of sync and rename: strace is missing"
fi
if [[ $(id -u) == 0 ]]; then
  for mode in 6755 7644 1600 2640; do
    cp old.bytes mode.hlp
    chmod "$mode" mode.hlp
    "$tool" src.txt mode.hlp
    expect "mode $mode kept" "$mode" "$(stat -c %a mode.hlp)"
  done
else
  skip "set-id bits: only root's files keep them through a change of owner"
fi
ln -s nowhere.hlp dangling.hlp
got=$("$tool" src.txt dangling.hlp 2>&1)
rc=$?
expect "dangling link refused" 1 "$rc"
expect "dangling link's reason" \
  "quendral: dangling.hlp: cannot create: No such file or directory" "$got"
expect "dangling link kept" nowhere.hlp "$(readlink dangling.hlp)"
[[ -e nowhere.hlp ]] && fail "a file was created through a dangling link"
long=$(printf 'h%.0s' {1..246}).hlp
for name in "$long" "$(printf '\xc3\xa9%.0s' {1..123})x.hlp"; do
  cp old.bytes "$name"
  ln "$name" second.hlp
  "$tool" src.txt "$name" || fail "a ${#name}-byte name: the build failed"
  holds "a ${#name}-byte name: written" "$name" new.bytes
  holds "a ${#name}-byte name: second link kept" second.hlp old.bytes
  rm -f second.hlp "$name"
done
# A file system that takes no mode (vfat): the temporary file is kept all the same.
if have_strace; then
  cp old.bytes nomode.hlp
  ln nomode.hlp nomode2.hlp
  traced -f -qq -o /dev/null -e trace=fchmod -e inject=fchmod:error=EPERM \
    "$tool" src.txt nomode.hlp || fail "refused fchmod: the build failed"
  holds "refused fchmod: written" nomode.hlp new.bytes
  holds "refused fchmod: second link kept" nomode2.hlp old.bytes
else
  skip "a refused fchmod: strace is missing"
fi
# A working folder deeper than PATH_MAX: no absolute path names it.
deep_case() (
  part=$(printf 'd%.0s' {1..200})
  for _ in $(seq 25); do
    mkdir "$part" && cd "$part" || exit 1
  done
  cp "$work/src.txt" . && cp "$work/old.bytes" deep.hlp && ln deep.hlp deep2.hlp
  "$tool" src.txt deep.hlp || echo "build failed"
  cmp -s deep.hlp "$work/new.bytes" || echo "not written"
  cmp -s deep2.hlp "$work/old.bytes" || echo "written in place"
  hidden_left && echo "temporary file left"
)
expect "a working folder deeper than PATH_MAX" "" "$(deep_case)"
rm -rf "$work/ddddd"*

# 4. Every ending signal, delivered on the fifth write, one of the help file's: the
# temporary file goes and the tool ends by that signal; a signal ignored at
# the start stays ignored and the build completes.
signals=(HUP INT QUIT TERM PIPE ALRM USR1 USR2 VTALRM PROF XCPU IO)
if have_strace; then
  for signal in "${signals[@]}"; do
    cp old.bytes signalled.hlp
    # Braced so that the shell's own word on the signal goes nowhere.
    { traced -f -qq -o /dev/null -e trace=write -e "inject=write:signal=$signal:when=5" \
      "$tool" big.txt signalled.hlp; } 2>/dev/null
    rc=$?
    expect "SIG$signal: status" "$((128 + $(kill -l "$signal")))" "$rc"
    holds "SIG$signal: old file kept" signalled.hlp old.bytes
    ! hidden_left || fail "SIG$signal: temporary file left"
    rm -f .signalled.hlp.*
  done
  for signal in INT TERM HUP QUIT PIPE; do
    rc=$(
      trap '' "$signal"
      traced -f -qq -o /dev/null -e trace=write \
        -e "inject=write:signal=$signal:when=5" "$tool" -v big.txt ignored.hlp 2>/dev/null
      echo $?
    )
    expect "SIG$signal ignored at the start: status" 0 "$rc"
    cmp -s ignored.hlp <("$tool" big.txt -) || fail "SIG$signal ignored: help file wrong"
  done
else
  skip "signals on a chosen write: strace is missing"
fi

# 5. In place, only where the folder takes no new entry, and nothing cut
# before the first byte is written.
# (a) A file system without a free inode.
inode_case() {
  mkdir full
  if ! mount -t tmpfs -o size=4m,nr_inodes=8 tmpfs full 2>/dev/null; then
    skip "a file system out of inodes: mount is not permitted"
    return
  fi
  mounted=$work/full
  cp big.txt warned.txt src.txt full/ && cp old.bytes full/out.hlp
  # A second link keeps the file whose name a signal removes.
  ln full/out.hlp full/out2.hlp
  local i=0
  while touch "full/f$i" 2>/dev/null; do i=$((i + 1)); done
  local got rc
  got=$(cd full && "$tool" --strict warned.txt out.hlp 2>&1)
  holds "no free inode, --strict warning: old file kept" full/out.hlp old.bytes
  (cd full && "$tool" src.txt out.hlp) || fail "no free inode: the build failed"
  holds "no free inode: written in place" full/out.hlp new.bytes
  if have_strace; then
    got=$(cd full && traced -f -qq -o /dev/null -e trace=write \
      -e inject=write:signal=TERM:when=5 "$tool" big.txt out.hlp 2>&1)
    rc=$?
    expect "SIGTERM while written in place: status" 143 "$rc"
    [[ ! -s full/out2.hlp ]] || fail "SIGTERM while written in place: file not emptied"
  fi
  umount full && mounted=""
}
inode_case
# (d) A sticky folder with another user's file, for a user who may write it.
nobody_case() {
  if [[ $(id -u) != 0 ]] || ! command -v setpriv >/dev/null; then
    skip "a sticky folder: the test must run as root, with setpriv"
    return
  fi
  mkdir -m 0755 bin sticky && cp "$tool" bin/ && chmod 0755 "$work" bin/quendral
  chmod 1777 sticky
  local as_nobody=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  if ! "${as_nobody[@]}" test -x bin/quendral; then
    skip "a sticky folder: the user nobody cannot reach $work"
    return
  fi
  cp src.txt warned.txt big.txt sticky/ && cp old.bytes sticky/out.hlp
  chmod 0666 sticky/out.hlp
  local inode
  inode=$(stat -c %i sticky/out.hlp)
  (cd sticky && "${as_nobody[@]}" ../bin/quendral --strict warned.txt out.hlp 2>/dev/null)
  holds "sticky folder, --strict warning: old file kept" sticky/out.hlp old.bytes
  local got
  got=$(cd sticky && "${as_nobody[@]}" ../bin/quendral src.txt out.hlp 2>&1)
  holds "sticky folder: written in place" sticky/out.hlp new.bytes
  expect "sticky folder: same file" "$inode" "$(stat -c %i sticky/out.hlp)"
  got=$(cd sticky && ulimit -f 1 && "${as_nobody[@]}" ../bin/quendral big.txt out.hlp 2>&1)
  expect "sticky folder, failed write: said" \
    "quendral: out.hlp: cannot write: File too large
quendral: out.hlp: was written in place; what it held before is lost" "$got"
  [[ ! -s sticky/out.hlp ]] || fail "sticky folder, failed write: file not emptied"
}
nobody_case

((failures == 0)) || exit 1
echo "all cases passed"
