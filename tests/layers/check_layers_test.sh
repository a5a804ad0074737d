#!/bin/sh
# Runs scripts/check-layers on a small tree made here, with the order of the
# repository's docs/architecture.md: the clean tree passes; each other case
# adds one include that breaks one rule, and the checker must name it (file,
# line, rule), count it for its pair of folders and fail.
# Usage: check_layers_test.sh <source root> <case>
src=$1
case_name=$2
checker=$src/scripts/check-layers
tree=$(mktemp -d) || exit 2
trap 'rm -rf "$tree"' EXIT

put() {  # put <file> <include>...: a source file with these includes
  f=$1
  shift
  [ -d "$tree/${f%/*}" ] || mkdir -p "$tree/${f%/*}"
  {
    for inc in "$@"; do
      printf '#include %s\n' "$inc"
    done
    printf 'int f();\n'
  } > "$tree/$f"
}

mkdir -p "$tree/docs" "$tree/scripts"
cp "$src/docs/architecture.md" "$tree/docs/architecture.md"
put platform/window.h '<vector>' '"platform/math3d.h"'
put platform/math3d.h '<cmath>'
put platform/xfile/xfile.cpp '"xfile.h"' '"platform/files.h"'
put core/log.cpp '"core/log.h"' '"platform/window.h"'
put gui/gui.cpp '"gui/gui.h"' '"core/log.h"' '"platform/window.h"'
put world/sea.cpp '"world/sea.h"' '"gui/gui.h"' '"core/log.h"'
put boats/boat.cpp '"boats/boat.h"' '"world/sea.h"' '"plugins/animal/animal_motion.h"'
put app/app.cpp '"app/app.h"' '"boats/boat.h"' '"world/sea.h"'
put app/main/main.cpp '"app/app.h"'
put plugins/animal/qx_animal.cpp '"plugins/animal/animal_motion.h"'
put tools/common/text_file.cpp '"tools/common/text_file.h"'
put tools/landforge/main.cpp '"tools/common/text_file.h"' '"tools/landforge/forge.h"'
put tools/lightplot/main.cpp '"tools/common/text_file.h"' '"tools/lightplot/plot.h"'
put tests/app/app_test.cpp '"app/app.h"' '"tests/support/temp_dir.h"'
put content/generate/main.cpp '"generators.h"' '"platform/window.h"'

# What the case breaks: the file, its line, the words of the rule, the pair.
expect_file="" expect_rule="" expect_pair="" expect_cycle=""
case $case_name in
clean) ;;
upward)
  put gui/window_draw.cpp '"gui/gui.h"' '"core/log.h"' '"world/sea.h"'
  expect_file=gui/window_draw.cpp:3 expect_rule="gui/ may not include world/, which is above it in the order"
  expect_pair="gui/ -> world/" expect_cycle="gui/ <-> world/" ;;
lower_app)
  put core/options.cpp '"core/options.h"' '"app/app.h"'
  expect_file=core/options.cpp:2 expect_rule="core/ may not include app/, which is above it in the order"
  expect_pair="core/ -> app/" ;;
apart_app)
  put plugins/animal/motion.cpp '"plugins/animal/animal_motion.h"' '"app/app.h"'
  expect_file=plugins/animal/motion.cpp:2
  expect_rule="the apart folder plugins/animal/ may not include app/ of the order"
  expect_pair="plugins/animal/ -> app/" ;;
mutual)
  put world/wake.cpp '"world/wake.h"' '"boats/boat.h"'
  expect_file=world/wake.cpp:2 expect_rule="world/ may not include boats/, which is above it in the order"
  expect_pair="world/ -> boats/" expect_cycle="boats/ <-> world/" ;;
apart_each_other)
  put tools/lightplot/plot.cpp '"tools/lightplot/plot.h"' '"tools/landforge/forge.h"'
  expect_file=tools/lightplot/plot.cpp:2
  expect_rule="the apart folder tools/lightplot/ may not include tools/landforge/ (not named on its line)"
  expect_pair="tools/lightplot/ -> tools/landforge/" ;;
apart_internals)
  put boats/animal.cpp '"boats/animal.h"' '"plugins/animal/motion_table.h"'
  expect_file=boats/animal.cpp:2
  expect_rule="boats/ may not include plugins/animal/ beyond the headers its line names (apart)"
  expect_pair="boats/ -> plugins/animal/" ;;
outside)
  put gui/controls.cpp '"gui/gui.h"' '"tests/support/temp_dir.h"'
  expect_file=gui/controls.cpp:2 expect_rule="gui/ may not include tests/, which is outside the order"
  expect_pair="gui/ -> tests/" ;;
unplaced)
  put extras/helper.cpp '"core/log.h"'
  expect_file=extras/helper.cpp expect_rule="folder extras/ holds sources but is in no list of docs/architecture.md"
  expect_pair="extras/ (in no list)" ;;
no_order)
  printf '# Architecture\n\nNo order here.\n' > "$tree/docs/architecture.md" ;;
*) echo "unknown case $case_name"; exit 2 ;;
esac

out=$(sh "$checker" "$tree" 2>&1)
rc=$?
printf '%s\n' "$out"
fail() { echo "FAIL ($case_name): $*"; exit 1; }

case $case_name in
clean)
  [ $rc -eq 0 ] || fail "the clean tree fails (exit $rc)"
  [ "$(printf '%s\n' "$out" | wc -l)" -eq 1 ] || fail "more than one line for a clean tree"
  printf '%s\n' "$out" | grep -q '^check-layers: [0-9]* includes of 13 files in 14 listed folders keep the order' \
    || fail "no summary naming the 13 checked files and the 14 folders of the order"
  exit 0 ;;
no_order)
  [ $rc -eq 2 ] || fail "a document without the order exits $rc, not 2"
  printf '%s\n' "$out" | grep -q 'no order of the folders' || fail "no word of the missing order"
  exit 0 ;;
esac

[ $rc -eq 1 ] || fail "exit $rc, not 1"
printf '%s\n' "$out" | grep -qF "$expect_file: " || fail "the offending file and line $expect_file are not named"
printf '%s\n' "$out" | grep "^$expect_file: " | grep -qF "$expect_rule" || fail "the rule is not given: $expect_rule"
offending=$(printf '%s\n' "$out" | grep -cE '^[^ ]+(:[0-9]+)?: (#include|folder )')
[ "$offending" -eq 1 ] || fail "$offending offending lines, not 1"
printf '%s\n' "$out" | grep -qE "^ +1  $(printf '%s' "$expect_pair" | sed 's/[][\.*^$()]/\\&/g')\$" \
  || fail "no count 1 for the pair $expect_pair"
printf '%s\n' "$out" | grep -q '^check-layers: 1 offending includes$' || fail "no closing count"
if [ -n "$expect_cycle" ]; then
  printf '%s\n' "$out" | grep -qF "  $expect_cycle" || fail "the folders that include each other are not named"
else
  printf '%s\n' "$out" | grep -q 'include each other' && fail "a cycle named where there is none"
fi
exit 0
