#!/usr/bin/env bash
# Builds the test suite with AddressSanitizer + UndefinedBehaviorSanitizer into
# build-asan/ and runs every test, then with ThreadSanitizer into build-tsan/ and
# runs the suites that open a connection (CTest label `connection`). Any report
# fails the run. Only the tests are built, at -O1 with line tables, without the
# benchmarks. `scripts/ci-sanitizers.sh asan` or `... tsan` runs one half.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
export QT_QPA_PLATFORM=offscreen
# No logging rules here: a test that reads the link's log (its writes) sets the level
# itself, and rules from the environment would override it.

# build DIR SANITIZERS TARGET: configures and builds those tests with those sanitizers.
# A unity build (each library's sources compiled a few at a time as one) roughly
# halves the time spent on the framework headers, which these builds do not share
# with the release build.
build() {
    cmake -S . -B "$1" -G Ninja -DLYR_SANITIZE="$2" -DLYR_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_UNITY_BUILD=ON "${launcher[@]}" >/dev/null
    ninja -C "$1" "$3"
}

asan() {
    local dir="${ASAN_BUILD_DIR:-build-asan}"
    # Set while building too: the test lists are read by running each test binary.
    export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:check_initialization_order=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    build "$dir" address,undefined all_tests
    ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600 -L "unit|connection"
}

tsan() {
    local dir="${TSAN_BUILD_DIR:-build-tsan}"
    # A test starts other programs (QProcess forks); the children only exec. Memory
    # calls made inside the distribution's Qt, which is not instrumented, are not
    # judged: Qt hands data between its threads under locks the sanitizer cannot see.
    export TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:ignore_noninstrumented_modules=1:suppressions=$PWD/tests/tsan.supp"
    build "$dir" thread connection_tests
    ctest --test-dir "$dir" --output-on-failure -j2 --timeout 600 -L connection
}

case "${1:-all}" in
    asan) asan ;;
    tsan) tsan ;;
    all) asan && tsan ;;
    *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac
