#!/usr/bin/env bash
# The by-path check on a small tree: an unmarked by-path call outside the
# rule units fails with its file and line, a call through a rule unit
# passes, a marked one passes, a marker of an unknown kind fails, an image
# reader on a buffer is no call by path; every shape of Shapes.cpp fails
# with its line (each line that must fail says so: "fails: <what>") and its
# sound twin in SoundShapes.cpp passes; a helper unit's by-path function
# missing from its list fails; and the tables list the rule units' callers
# and the markers, each with the tests that call the site's function or a
# direct caller of it, else "none".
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
grep -q '^app/UnknownKind.cpp:4: QFile on a name' <<<"$out" || fail "a marker of an unknown kind let its call through"
grep -q '^app/Unmarked.cpp:[56]:' <<<"$out" && fail "a comment or a string was taken for a call"
grep -q '^app/ThroughTheRule.cpp' <<<"$out" && fail "a call through the rule unit failed"
grep -q '^app/Marked.cpp' <<<"$out" && fail "a marked call failed"
grep -q '^shared/files/OwnFolder.cpp' <<<"$out" && fail "the rule unit itself failed"
grep -q '^app/Images.cpp:7: an image file by name' <<<"$out" || fail "the image reader by name is not named"
grep -q '^app/Images.cpp:6:' <<<"$out" && fail "an image reader on a buffer was taken for one by name"
grep -q '^app/Unmarked.cpp:18: setFileName' <<<"$out" || fail "a QFile given its name is not named"
grep -q '^app/Unmarked.cpp:19:' <<<"$out" && fail "another class's setFileName was taken for a file's"
[ "$(grep -c '^app/\(Unmarked\|UnknownKind\|Images\)' <<<"$out")" -eq 7 ] || fail "not exactly the seven faults of the first files"

# Each line marked "fails: <what>" is reported with its line and what it is;
# no other line of those files is.
cd "$FIX"
while IFS= read -r marked; do
    at="${marked%%:*}:$(cut -d: -f2 <<<"$marked")"
    what="$(sed 's|.*// fails: ||' <<<"$marked")"
    grep -qF "$at: $what" <<<"$out" || fail "not named: $at ($what)"
done < <(grep -rn '// fails: ' app shared)
expected="$(grep -rn '// fails: ' app shared | cut -d: -f1,2 | sort -u)"
reported="$(grep '^\(app/\(Shapes\|Child\)\|shared/\)' <<<"$out" | cut -d: -f1,2 | sort -u)"
[ "$expected" = "$reported" ] || fail "reported lines differ from the marked ones: $(diff <(echo "$expected") <(echo "$reported") || true)"
grep -q '^app/SoundShapes.cpp' <<<"$out" && fail "a sound twin failed"
cd - >/dev/null

python3 "$CHECK" --root "$FIX" app/Marked.cpp app/ThroughTheRule.cpp app/SoundShapes.cpp app/Reached.cpp \
    || fail "the sound files alone do not pass"

tables="$(python3 "$CHECK" --root "$FIX" --tables)"
echo "$tables"
grep -q '^### OwnFolder' <<<"$tables" || fail "no table of the rule unit"
grep -q 'app/ThroughTheRule.cpp:8. .ReadSettings. | .OwnFolder::ReadOwnFile. | test_through.cpp |' <<<"$tables" \
    || fail "the test that calls the site's function is not named"
grep -q 'app/Reached.cpp:6. .Load. | .OwnFolder::ReadOwnFile. | test_through.cpp |' <<<"$tables" \
    || fail "the test that calls the site's caller is not named"
grep -q 'app/Reached.cpp:12. .Deepest. | .OwnFolder::ReadOwnFile. | none |' <<<"$tables" \
    || fail "a test two calls away (or one naming the function as a word) was taken for one reaching it"
grep -q 'app/ThroughTheRule.cpp:13. .MakesItsFolder. | .OwnFolder. |' <<<"$tables" \
    || fail "a temporary of a rule class made on a path has no row"
grep -q 'app/ThroughTheRule.cpp:12.' <<<"$tables" && fail "a rule class made on no path was given a row"
grep -q '^### marker: sqlite' <<<"$tables" || fail "no table of the marker"
grep -q 'app/Marked.cpp:4. .OpenDatabase.' <<<"$tables" || fail "the marker's row does not name its own line's function"
echo PASS
