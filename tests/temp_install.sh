# Sourced by the install tests with $cmake and $build set: installs the build
# into $prefix inside a temporary $work, removed on exit, and defines fail.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
"$cmake" --install "$build" --prefix "$prefix" >/dev/null

fail() {
  echo "FAIL: $1"
  exit 1
}
