# How a suite's results are read, shared by scripts/test, scripts/test-windows
# and scripts/test-hostile (source it). A suite names each failure on a line of
# its own, "FAILED: <name>", which scripts/test collects into its closing list.

# gtest_totals LOG STATUS
# Sets gtest_ok, gtest_bad and gtest_skip from the closing lines GoogleTest
# wrote into LOG; STATUS is the program's exit status. A run that printed no
# totals (it crashed, or never started) or that exited non-zero with nothing
# failed (a crash on the way out, a leak report) counts one failure more:
# a non-zero exit is never a pass.
gtest_totals() {
  local log=$1 status=$2
  gtest_ok=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n1)
  gtest_bad=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -n1)
  gtest_skip=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\?, listed below.*/\1/p' "$log" | tail -n1)
  local printed=1
  [ -z "$gtest_ok" ] && [ -z "$gtest_bad" ] && printed=0
  gtest_ok=${gtest_ok:-0}
  gtest_bad=${gtest_bad:-0}
  gtest_skip=${gtest_skip:-0}
  if [ "$gtest_bad" -eq 0 ] && { [ "$printed" -eq 0 ] || [ "$status" -ne 0 ]; }; then gtest_bad=1; fi
}

# gtest_failures LOG STATUS
# The failed tests of that run, one name a line, each once, and the test a
# crash ended, if any; when the run failed without naming one, its status.
gtest_failures() {
  local log=$1 status=$2 names unfinished
  names=$(sed -n 's/^\[  FAILED  \] \([A-Za-z_][^ ,]*\).*/\1/p' "$log" | awk '!seen[$0]++')
  # A test started and never reported: the one a crash ended.
  unfinished=$(awk '/^\[ RUN      \] / { t = $4 } /^\[       OK \] |^\[  FAILED  \] |^\[  SKIPPED \] / { t = "" }
                    END { print t }' "$log")
  [ -n "$names" ] && printf '%s\n' "$names"
  if [ -n "$unfinished" ]; then
    echo "$unfinished (did not finish, exit status $status)"
  elif [ -z "$names" ] && ! grep -qE '^\[  PASSED  \] [0-9]+ tests?\.' "$log"; then
    echo "(no totals, exit status $status)"
  elif [ -z "$names" ] && [ "$status" -ne 0 ]; then
    echo "(exit status $status after its totals)"
  fi
  return 0
}

# name_failures PREFIX: each line of standard input as "FAILED: PREFIX<line>".
name_failures() {
  local line
  while IFS= read -r line; do
    [ -n "$line" ] && echo "FAILED: $1$line"
  done
  return 0
}
