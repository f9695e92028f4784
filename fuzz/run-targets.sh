#!/bin/sh
# Runs each fuzz target over its seeds and then fuzzes it for a while, each
# in a fresh corpus folder of its own (the seeds in fuzz/corpus are only
# read). A crash, a leak, a sanitizer report or an input slower than the
# target's time limit is a finding: libFuzzer writes the input to the
# artifact folder and exits non-zero, and so does this script, after all
# targets ran. A target that is missing from the build folder fails too.
#
# Usage: fuzz/run-targets.sh BUILD_FOLDER SECONDS [ARTIFACTS] [TARGET...]
#   BUILD_FOLDER  the build folder of a SKARVEL_FUZZ=ON build
#   SECONDS       fuzzing time per target, after its seeds
#   ARTIFACTS     where findings and the corpora go (default: a temporary
#                 folder, removed when nothing was found)
#   TARGET        the targets to run (default: all), e.g. fuzz_pvr
# FUZZ_SEED=N in the environment fixes the fuzzer's random seed (make test
# uses 1, so a run over unchanged code mutates the same way each time); by
# default each run picks its own.
set -u
build=$1 seconds=$2
artifacts=${3:-}
[ $# -ge 3 ] && shift 3 || shift $#
here=$(cd "$(dirname "$0")" && pwd)

all="fuzz_pvr fuzz_tmx fuzz_tga fuzz_particles fuzz_file_store fuzz_recording fuzz_levelscript fuzz_peer_packet
fuzz_peer_announce fuzz_customtrack fuzz_configuration"
targets=${*:-$all}

keep=1
if [ -z "$artifacts" ]; then
  artifacts=$(mktemp -d /tmp/skarvel-fuzz-XXXXXX)
  keep=0
fi
mkdir -p "$artifacts"

# The seed folder and the limits of each target. Scripts and custom tracks
# are read whole up to the game's cap (1 MiB, LevelScriptLimits::kMaxScriptBytes),
# so those targets take inputs that long from the first mutation on (no
# gradual length control). An input slower than 25 seconds is a finding in
# these three: every seed (the shipped configuration among them) runs in a
# fraction of that even on a loaded machine, and the margin keeps a loaded
# machine from making findings of its own. The configuration target takes
# inputs up to the configuration's own cap (4 MiB, kMaxConfigurationBytes)
# from the first mutation on too, so a shape that costs more than its size to
# read has room to show.
options() {
  case $1 in
    fuzz_pvr) echo "pvr" ;;
    fuzz_tmx) echo "tmx" ;;
    fuzz_tga) echo "tga" ;;
    fuzz_particles) echo "particles" ;;
    fuzz_file_store) echo "store" ;;
    fuzz_recording) echo "recording" ;;
    fuzz_levelscript) echo "levelscript -max_len=1048576 -len_control=0 -timeout=25" ;;
    fuzz_peer_packet) echo "peer_packet" ;;
    fuzz_peer_announce) echo "peer_announce" ;;
    fuzz_customtrack) echo "customtrack -max_len=1048576 -len_control=0 -timeout=25" ;;
    fuzz_configuration) echo "configuration -max_len=4194304 -len_control=0 -timeout=25" ;;
    *) return 1 ;;
  esac
}

failed=""
for t in $targets; do
  opts=$(options "$t") || { echo "run-targets: unknown target $t" >&2; failed="$failed $t"; continue; }
  seeds=${opts%% *}
  limits=${opts#"$seeds"}
  exe=$build/fuzz/$t
  if [ ! -x "$exe" ]; then
    echo "run-targets: $t was not built ($exe)" >&2
    failed="$failed $t"
    continue
  fi
  mkdir -p "$artifacts/$t/corpus"
  echo "== $t: ${seconds}s over fuzz/corpus/$seeds"
  # shellcheck disable=SC2086
  if ! "$exe" -max_total_time="$seconds" -seed="${FUZZ_SEED:-0}" -print_final_stats=1 -artifact_prefix="$artifacts/$t/" $limits \
      "$artifacts/$t/corpus" "$here/corpus/$seeds" >"$artifacts/$t/log" 2>&1; then
    echo "run-targets: $t found something (input and log in $artifacts/$t/)" >&2
    tail -n 40 "$artifacts/$t/log" >&2
    failed="$failed $t"
    keep=1
    continue
  fi
  # The last status line: runs, coverage, corpus.
  grep -E '^#[0-9]+' "$artifacts/$t/log" | tail -n 1
done

if [ -n "$failed" ]; then
  echo "run-targets: failed:$failed" >&2
  exit 1
fi
[ "$keep" = 0 ] && rm -rf "$artifacts"
exit 0
