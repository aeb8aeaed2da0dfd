#!/usr/bin/env bash
# Builds, tests, benchmarks and runs the viewer on Debian 12.
#   ./build.sh test    install what is missing, build with sanitizers, run every test
#   ./build.sh run     optimised build, then start the viewer
#   ./build.sh bench   optimised build of the benchmarks, then run them
set -euo pipefail
cd "$(dirname "$0")"
top=$(pwd)
jobs=$(nproc)

install_packages() {
    local wanted missing=()
    wanted=$(sed 's/#.*//' scripts/debian-packages.txt | xargs -n1)
    for p in $wanted; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    if ((${#missing[@]})); then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

configure() { # <dir> <cmake args...>
    local dir=$1; shift
    cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
}

cmd=${1:-test}
case "$cmd" in
test)
    install_packages
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
        -DZY_SANITIZE=ON -DZY_TESTS=ON
    cmake --build build/test -j "$jobs"
    # Sanitizer findings end the test that made them; leaks are reported too.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=0}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/scripts/lsan.supp}
    cd build/test
    ctest -j "$jobs" --output-on-failure --timeout 300
    ;;
run)
    install_packages
    configure build/release -DCMAKE_BUILD_TYPE=Release -DZY_TESTS=OFF
    cmake --build build/release -j "$jobs"
    if [ -x build/release/stage/bin/orvanta ]; then
        exec build/release/stage/bin/orvanta "${@:2}"
    fi
    echo "The viewer application is not built yet; only the libraries and their tests exist." >&2
    exit 1
    ;;
bench)
    install_packages
    configure build/release -DCMAKE_BUILD_TYPE=Release -DZY_TESTS=OFF -DZY_BENCH=ON
    cmake --build build/release -j "$jobs"
    for b in build/release/bench/*_bench; do
        [ -x "$b" ] || continue
        echo "== $b"
        "$b" "${@:2}"
    done
    ;;
*)
    echo "usage: $0 test|run|bench" >&2
    exit 2
    ;;
esac
