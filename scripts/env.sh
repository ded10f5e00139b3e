# Shared settings of the build scripts (sourced).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
# The build uses precompiled headers: ccache may reuse results compiled with
# them only under these sloppiness settings (see ccache's manual on them).
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
JOBS="${JOBS:-$(nproc)}"
