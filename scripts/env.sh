# Shared settings of the build scripts (sourced).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
# The build uses precompiled headers: ccache may reuse results compiled with
# them only under these sloppiness settings (see ccache's manual on them).
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS="${JOBS:-$(nproc)}"

# Configures the sanitizer build the tests run in (build/test). The code under
# test compiles at -O1: with AddressSanitizer and UndefinedBehaviorSanitizer
# it halves the compile time of -O2 and runs the suite as fast. Line tables
# (-g1) carry what sanitizer reports need, inlined frames included, at a
# quarter less compile time than full debug information. The benchmarks are
# built with the tests, and the suite runs each once in smoke mode.
configure_test_build() {
  cmake -S "$ROOT" -B "$ROOT/build/test" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DVYL_SANITIZE=ON -DVYL_POISON_POOLS=ON -DVYL_BENCH=ON "$@" >/dev/null
}
