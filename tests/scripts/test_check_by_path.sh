#!/usr/bin/env bash
# The by-path check on a small tree: an unmarked by-path call outside the
# rule units fails with its file and line, a call through a rule unit
# passes, a marked one passes, a marker of an unknown kind fails, an image
# reader on a buffer is no call by path; and the
# tables list the rule units' callers and the markers.
set -euo pipefail
SRC="$(cd "$1" && pwd)"
CHECK="$SRC/scripts/check-by-path.py"
FIX="$SRC/tests/scripts/by_path_fixture"
fail() { echo "FAIL: $*"; exit 1; }

out="$(python3 "$CHECK" --root "$FIX" 2>&1)" && fail "the check passed a tree with unmarked calls"
echo "$out"
grep -q '^app/Unmarked.cpp:7: QFile on a name' <<<"$out" || fail "the unmarked QFile is not named with its line"
grep -q '^app/Unmarked.cpp:13: a QProcess start' <<<"$out" || fail "the QProcess start is not named"
grep -q '^app/Unmarked.cpp:14: rename/unlink/remove by path' <<<"$out" || fail "the unlink is not named"
grep -q "^app/UnknownKind.cpp:4: a marker of an unknown kind 'whatever'" <<<"$out" || fail "the unknown kind passed"
grep -q '^app/Unmarked.cpp:[56]:' <<<"$out" && fail "a comment or a string was taken for a call"
grep -q '^app/ThroughTheRule.cpp' <<<"$out" && fail "a call through the rule unit failed"
grep -q '^app/Marked.cpp' <<<"$out" && fail "a marked call failed"
grep -q '^shared/files/OwnFolder.cpp' <<<"$out" && fail "the rule unit itself failed"
grep -q '^app/Images.cpp:7: an image file by name' <<<"$out" || fail "the image reader by name is not named"
grep -q '^app/Images.cpp:6:' <<<"$out" && fail "an image reader on a buffer was taken for one by name"
grep -q '^app/Unmarked.cpp:18: setFileName' <<<"$out" || fail "a QFile given its name is not named"
grep -q '^app/Unmarked.cpp:19:' <<<"$out" && fail "another class's setFileName was taken for a file's"
[ "$(grep -c "^app/" <<<"$out")" -eq 7 ] || fail "not exactly the seven faults"

python3 "$CHECK" --root "$FIX" app/Marked.cpp app/ThroughTheRule.cpp || fail "the sound files alone do not pass"

tables="$(python3 "$CHECK" --root "$FIX" --tables)"
echo "$tables"
grep -q '^### OwnFolder' <<<"$tables" || fail "no table of the rule unit"
grep -q 'app/ThroughTheRule.cpp:8. .ReadSettings. | .OwnFolder::ReadOwnFile.' <<<"$tables" || fail "the caller is not in its table"
grep -q '^### marker: sqlite' <<<"$tables" || fail "no table of the marker"
echo PASS
