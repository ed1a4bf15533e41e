#!/usr/bin/env bash
# Compiles every program unit of the tree once more with the installed clang,
# syntax only, from the build's own compile commands: the fuzz targets are
# built with clang while the build is GCC's, so a form one compiler takes and
# the other lacks is found here rather than by the next fuzz run.
#   check-clang.sh [BUILD_DIR]   (default: build/ or $ZL_BUILD_DIR; it must
#                                 have been built, for the generated headers)
# Exit 1, with each failing unit's first errors, when any unit does not
# compile. Warnings stay the GCC build's concern, as in the fuzz build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-${ZL_BUILD_DIR:-build}}"
CLANG="${ZL_CLANG:-clang++}"
if ! command -v "$CLANG" >/dev/null; then
  echo "check-clang: $CLANG is missing (bash scripts/install-deps.sh adds it)" >&2
  exit 2
fi
exec python3 - "$PWD" "$BUILD_DIR" "$CLANG" "${ZL_JOBS:-$(nproc)}" <<'EOF'
import concurrent.futures, json, os, shlex, subprocess, sys

root, build, clang, jobs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
commands = json.load(open(os.path.join(build, "compile_commands.json")))
build_abs = os.path.realpath(build)

def program_unit(entry):
    # The tree's own sources, not the tests and not what the build generated.
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    return not (rel.startswith("..") or rel.startswith("tests/")
                or path.startswith(build_abs + os.sep))

# GCC's own switches and the output of a real compile have no place in a
# syntax check.
DROP = {"-Werror", "-gz", "-gsplit-dwarf"}

def clang_args(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out, skip = [clang, "-fsyntax-only", "-w"], False
    for a in args[1:]:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        if a in DROP or a.startswith("-fdebug-prefix-map="):
            continue
        out.append(a)
    return out

def check(entry):
    r = subprocess.run(clang_args(entry), cwd=entry["directory"],
                       capture_output=True, text=True)
    return entry["file"], r.returncode, r.stderr

units = [e for e in commands if program_unit(e)]
failed = []
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for file, rc, err in pool.map(check, units):
        if rc != 0:
            failed.append(file)
            print(f"check-clang: {os.path.relpath(file, root)} does not compile with {clang}:",
                  file=sys.stderr)
            print("\n".join(err.splitlines()[:20]), file=sys.stderr)
print(f"check-clang: {len(units) - len(failed)} of {len(units)} program units compile with {clang}")
sys.exit(1 if failed else 0)
EOF
