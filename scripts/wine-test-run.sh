#!/bin/bash
# CTest runs every Windows test executable through this script. Wine processes
# that a test happens to start (the virtual desktop's explorer, above all)
# outlive the test and inherit its output; were that CTest's pipe, CTest would
# wait for them until the run's time limit. So the output goes to a file, which
# is shown once the test itself has ended.
out=$(mktemp /tmp/backlume-test-output.XXXXXX)
wine "$@" >"$out" 2>&1 </dev/null
rc=$?
cat "$out"
rm -f "$out"
exit $rc
