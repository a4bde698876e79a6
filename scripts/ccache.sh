# Sourced by the build scripts: ccache's settings, the same for every tree.
# ccache keys on paths relative to the checkout (and not on the build folder),
# so clones and work trees share hits.
export CCACHE_BASEDIR="$PWD"
export CCACHE_NOHASHDIR=1
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
# Compiles that start from a precompiled header are cached only so (the
# header is made in the same build, so it is always newer than the run).
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
# Depend mode: a miss costs one compile (the compiler's own dependency list,
# which Ninja asks for anyway, makes the key) instead of a preprocessor run
# and then the compile; on a cold cache that run was all loss.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
