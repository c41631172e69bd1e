#!/bin/sh
# Runs one test process with a temporary folder of its own:
#   private_tmp.sh BASE COMMAND [ARGS...]
# Every temporary file and folder the test and the programs it starts make
# (QTemporaryDir, QTemporaryFile, the client's private import folders) goes
# under TMPDIR. A folder per process means no test ever sees what another
# test, or any other program on the machine, made in the system's /tmp.
base=$1
shift
mkdir -p "$base" || exit 1
dir=$(mktemp -d "$base/t.XXXXXX") || exit 1
TMPDIR=$dir
TESMOR_PRIVATE_TMP=$dir
export TMPDIR TESMOR_PRIVATE_TMP
"$@"
rc=$?
rm -rf "$dir"
exit $rc
