#!/usr/bin/env bash
# Installs velk from a build tree into a scratch prefix and builds the
# consumer project against it, then runs it on the bundled example.
#   build_consumer.sh cmake|pkg-config BUILD_DIR SOURCE_DIR CXX
# cmake: everything installed, find_package(velk), shared and static.
# pkg-config: only libvelk.a and the development files installed, so that
# "-lvelk" can only be the static library and Libs.private must suffice.
# pkg-config-rpath: everything installed, and the README's line for the
# shared library: the program must start with no loader path set, as a
# user's does with a prefix such as ~/.local.
set -euo pipefail
mode=$1 build=$2 source=$3 cxx=$4
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
votes=$source/examples/s109/s109.vot
expected="velk 1.0.0: 91.7% correct, 4228 errors in 50884 votes"

check() {
  local got
  got=$("$@")
  if [[ "$got" != "$expected" ]]; then
    echo "consumer: $* printed '$got', expected '$expected'" >&2
    exit 1
  fi
  echo "$1: $got"
}

case $mode in
  cmake)
    cmake --install "$build" --prefix "$prefix" >/dev/null
    cmake -S "$source/tests/consumer/project" -B "$scratch/build" -DCMAKE_CXX_COMPILER="$cxx" \
      -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$scratch/build" >/dev/null
    check "$scratch/build/consumer_shared" "$votes"
    check "$scratch/build/consumer_static" "$votes"
    ;;
  pkg-config)
    for component in static development; do
      cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null
    done
    pc=$(find "$prefix" -name velk.pc)
    export PKG_CONFIG_PATH=$(dirname "$pc")
    # shellcheck disable=SC2046
    "$cxx" -std=c++17 "$source/tests/consumer/project/consumer.cpp" $(pkg-config --cflags velk) \
      -o "$scratch/consumer" $(pkg-config --static --libs velk)
    check "$scratch/consumer" "$votes"
    ;;
  pkg-config-rpath)
    cmake --install "$build" --prefix "$prefix" >/dev/null
    pc=$(find "$prefix" -name velk.pc)
    export PKG_CONFIG_PATH=$(dirname "$pc")
    cp "$source/tests/consumer/project/consumer.cpp" "$scratch/app.cpp"
    # The line of the README, as it stands there.
    line=$(grep -F 'c++ -std=c++17 app.cpp' "$source/README.md" | grep -F rpath)
    [[ -n "$line" ]] || { echo "consumer: the README has no pkg-config line with an rpath" >&2; exit 1; }
    line=${line#c++ }
    # shellcheck disable=SC2086
    (cd "$scratch" && eval "\"\$cxx\" $line -o consumer")
    unset LD_LIBRARY_PATH
    check "$scratch/consumer" "$votes"
    ;;
  *)
    echo "build_consumer.sh: unknown mode '$mode'; expected cmake, pkg-config or pkg-config-rpath" >&2
    exit 2
    ;;
esac
