#!/usr/bin/env python3
"""The build's list of the roads by which the family opens, creates, lists,
moves, removes, starts or loads anything by a path.

Every such call stands only in the units that are the rules, one small unit
per kind (the family's own files, starts and loads, a file a person picks, a
system file, ...), so a site's kind is the name of the rule function it calls.
Where an outside library must itself be handed a path (SQLite's file name,
libssh's known-hosts option, a lock file, a CA file for the TLS library, an
image or spell-check file), the call carries one line

    // by-path: <kind>: <reason>

on its own line or the one above it, with a kind of MARKER_KINDS. A file of
the family's own never carries a marker: it goes through OwnFolder.

    check-by-path.py [--root DIR] [PATH ...]   the calls that break the rule
                                               (exit 1 when there are any)
    check-by-path.py [--root DIR] --tables     the roads, one table per kind

The program code is every .cpp and .h below DIR (the repository by default)
but tests/ and build folders; comments and strings are stripped before the
calls are looked for.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

# ---- The rule units -------------------------------------------------------
# kind -> the unit's files (without .h/.cpp), relative to the root. The kind
# is the name its callers call it by (a class or namespace of that name).
RULE_UNITS = {
    "OwnFolder": ["shared/files/OwnFolder"],
    "ProgramStart": ["shared/process/ProgramStart"],
    "HeldLogFolder": ["shared/log/HeldLogFolder"],
    "FileMaker": ["shared/files/FileMaker"],
    "FolderMaker": ["shared/files/FolderMaker"],
    "OutsideFiles": ["shared/files/OutsideFiles"],
    "HomeFolders": ["shared/files/HomeFolders"],
    "KeptFile": ["shared/files/KeptFile"],
    "PickedFile": ["shared/files/PickedFile"],
    "SystemFiles": ["shared/files/SystemFiles"],
    "WebFolders": ["shared/files/WebFolders"],
}

# What the rules are built on: by-path calls stand inside these, and their
# own by-path functions may be called from the rule units and from each
# other alone.
RULE_HELPERS = {
    "shared/files/mdlZLCommonFiles": [
        "WriteFileBytes", "WriteFileThenRename", "ReplaceFileBytes", "ReadFileBytes",
        "CopyFile", "DeleteFile", "CopyFileRetry", "MoveFileRetry", "DeleteFileRetry",
        "ReadFile", "ReadRegularFile", "OpenRegularWhenFree", "OpenRegularFile",
        "ReadFileText", "RemoveDir", "MoveFile", "CopyOpenedFile",
    ],
    "shared/process/StartLines": ["StartLines::Start"],
    "shared/process/mdlZLCommonProcess": ["RunBounded"],
}

# What an outside library may be handed by path, each with what the marker
# stands for.
MARKER_KINDS = {
    "sqlite": "SQLite opens the database file by its name",
    "libssh": "libssh reads its known-hosts or key file by its name",
    "lock": "a lock file taken by its name (QLockFile, flock on a path)",
    "tls": "the TLS library reads a CA or key file by its name",
    "image": "an image reader or writer opens its file by name",
    "spell": "the spell checker opens its dictionary by name",
    "zip": "libzip opens an archive by its name",
    "print": "the printing or PDF layer writes its output file by name",
    "socket": "a local socket bound or reached by its path",
    "dbname": "a database server's own name for a database, no file at all",
    "resource": "a resource compiled into the program (a \":/\" name), no file on disk",
}

# ---- The calls looked for ---------------------------------------------------
# (what, pattern on stripped code, what to call instead)
OWN = "OwnFolder (the family's own files), PickedFile (a file a person picks), SystemFiles (a system file)"
START = "ProgramStart::StartOrLoad"
CALLS = [
    ("QFile on a name", r"\bQFile\s+\w+\s*[({]\s*[^)}\s]", OWN),
    ("QFile on a name", r"(?<![\w:])QFile\s*[({]\s*[^)}\s]", OWN),
    ("QFile on a name", r"\b(?:make_unique|make_shared)\s*<\s*QFile\s*>\s*\(\s*[^)\s]", OWN),
    ("QFile on a name", r"\bnew\s+QFile\s*\(\s*[^)\s]", OWN),
    ("QSaveFile on a name", r"\bQSaveFile\s+\w+\s*[({]\s*[^)}\s]", "OwnFolder::WriteBytes, FileMaker, PickedFile"),
    ("QSaveFile on a name", r"(?<![\w:])QSaveFile\s*[({]\s*[^)}\s]", "OwnFolder::WriteBytes, FileMaker, PickedFile"),
    ("QLockFile on a name", r"\bQLockFile\s*\w*\s*[({]\s*[^)}\s]", "a lock inside a folder the rule opened"),
    ("QSettings on a file", r"\bQSettings\b", "Registry, or OwnFolder for a settings file"),
    ("a file stream", r"\bstd\s*::\s*(?:i|o)?fstream\b", OWN),
    ("fopen", r"(?<![\w.>:])(?:::\s*)?f(?:re)?open\s*\(", OWN),
    # The system's calls are written ::open and so on; an unqualified one
    # is told from a member of the same name by its flags or its char path.
    ("open on a path", r"(?<![\w.>:])::\s*(?:open|open64|creat)\s*\(", "OwnFolder::OpenOwnFileAt, openat on a folder the rule opened"),
    ("open on a path", r"(?<![\w.>:])(?:open|open64|creat)\s*\([^;{}]*\bO_(?:RDONLY|WRONLY|RDWR|CREAT)", "OwnFolder::OpenOwnFileAt, openat on a folder the rule opened"),
    ("opendir", r"(?<![\w.>:])(?:::\s*)?opendir\s*\(", "OwnFolder::EntryNamesAt"),
    ("a QDir listing", r"(?:\.|->)\s*entry(?:Info)?List\s*\(", "OwnFolder::EntryNamesAt, OutsideFiles"),
    ("QDirIterator", r"\bQDirIterator\b", "OwnFolder::EntryNamesAt"),
    ("QFile::copy/rename/remove", r"\bQFile\s*::\s*(?:copy|rename|remove|link|moveToTrash)\s*\(", "OwnFolder::MoveFrom, CopyFrom, Remove"),
    ("rename/unlink/remove by path", r"(?<![\w.>:])::\s*(?:rename|unlink|remove|rmdir)\s*\(", "OwnFolder::MoveFrom, Remove, RenameNoReplace"),
    ("rename/unlink/remove by path", r"(?<![\w.>:])(?:rename|unlink|remove|rmdir)\s*\([^;{}]*(?:constData|c_str|encodeName)\s*\(", "OwnFolder::MoveFrom, Remove, RenameNoReplace"),
    ("QLibrary", r"\bQLibrary\b(?!\s*[&*>])", START),
    ("dlopen", r"\bdlopen\s*\(", START),
    ("a QProcess start", r"\bQProcess\s*::\s*(?:startDetached|execute)\s*\(", START),
    ("exec", r"(?<![\w.>:])(?:::\s*)?exec(?:l|lp|le|v|vp|vpe|ve)\s*\(", START),
    ("posix_spawn", r"\bposix_spawnp?\s*\(", START),
    ("system", r"(?<![\w.>:])(?:std\s*::\s*|::\s*)?system\s*\(", START),
    ("popen", r"(?<![\w.>:])(?:::\s*)?popen\s*\(", START),
    # Outside libraries handed a path.
    ("libssh handed a path", r"\bSSH_OPTIONS_(?:KNOWNHOSTS|GLOBAL_KNOWNHOSTS|SSH_DIR|IDENTITY|ADD_IDENTITY)\b", "a marker: libssh"),
    ("libssh handed a path", r"\bssh_pki_import_(?:privkey|pubkey)_file\s*\(", "a marker: libssh"),
    ("SQLite handed a file name", r"(?:\.|->)\s*setDatabaseName\s*\(", "a marker: sqlite"),
    ("the TLS library handed a path", r"\bQSslCertificate\s*::\s*fromPath\s*\(|(?:\.|->)\s*addCaCertificates\s*\(\s*[^)\s]", "a marker: tls"),
    # A reader or writer on a device (&buffer) is handed no path.
    ("an image file by name", r"\bQImage(?:Reader|Writer)\s+\w+\s*[({]\s*[^)}\s&]|(?<![\w:])QImage(?:Reader|Writer)\s*[({]\s*[^)}\s&]", "a marker: image"),
    ("the spell checker handed a path", r"\bHunspell\s*(?:_create\s*)?\(|\bnew\s+Hunspell\b|make_unique\s*<\s*Hunspell\s*>", "a marker: spell"),
    ("libzip handed a path", r"\bzip_open\s*\(", "a marker: zip"),
    ("an output file by name", r"(?:\.|->)\s*setOutputFileName\s*\(|\bQPdfWriter\s+\w+\s*[({]\s*[^)}\s]|\bQPdfWriter\s*[({]\s*[^)}\s]", "a marker: print"),
]

# The family's own by-path functions, looked for by name (qualified or not).
def helper_calls():
    out = []
    for unit, names in RULE_HELPERS.items():
        for name in names:
            short = name.split("::")[-1]
            if "::" in name:
                ns = name.split("::")[0]
                rx = r"\b%s\s*::\s*%s\s*\(" % (ns, short)
            else:
                rx = r"(?<![\w.>])%s\s*\(" % short
            out.append((name, rx, "a function of the rule units"))
    return out


# ---- Reading code -----------------------------------------------------------
TOKENS = re.compile(
    r'(?P<line>//[^\n]*)'
    r'|(?P<block>/\*.*?(?:\*/|\Z))'
    r'|(?P<raw>(?<![\w])(?:u8|u|U|L)?R"(?P<delim>[^(\s"]{0,16})\(.*?\)(?P=delim)")'
    r'|(?P<str>(?<![\w])(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"?)'
    r"|(?P<chr>(?<![\w])'(?:\\.|[^'\\\n])*'?)",
    re.S)


def strip(text):
    """The code with comments and string and character literals blanked
    (line breaks kept), and each line's comment text."""
    out = []
    comments = defaultdict(str)
    pos, line = 0, 1
    for m in TOKENS.finditer(text):
        out.append(text[pos:m.start()])
        line += text.count("\n", pos, m.start())
        chunk = m.group(0)
        if m.group("line") is not None or m.group("block") is not None:
            for k, part in enumerate(chunk.split("\n")):
                comments[line + k] += part
            out.append("".join(ch if ch == "\n" else " " for ch in chunk))
        else:
            out.append('""' + "".join(ch if ch == "\n" else " " for ch in chunk[2:]))
        line += chunk.count("\n")
        pos = m.end()
    out.append(text[pos:])
    return "".join(out), comments


MARKER = re.compile(r"by-path:\s*([\w-]+)\s*:\s*(\S.*)")
HEADER = re.compile(r"(~?\w+(?:\s*::\s*~?\w+)*)\s*\((?:[^()]|\([^()]*\))*\)\s*"
                    r"(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:final\s*)?(?:->[^{;]*)?"
                    r"(?::[^{;]*)?$", re.S)
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "decltype", "defined"}


def function_spans(code):
    """(start, end, name) of every function body in the stripped code, the
    inner ones too (a lambda's body counts as its function's)."""
    spans, stack, last = [], [], 0
    for i, c in enumerate(code):
        if c == "{":
            head = code[last:i]
            m = HEADER.search(head[-400:])
            name = None
            if m and m.group(1).split("::")[-1].strip() not in NOT_FUNCTIONS and "]" not in head[-400:][: m.start()][-3:]:
                name = re.sub(r"\s+", "", m.group(1))
            stack.append((i, name))
            last = i + 1
        elif c == "}":
            if stack:
                begin, name = stack.pop()
                if name:
                    spans.append((begin, i, name))
            last = i + 1
        elif c == ";":
            last = i + 1
    return spans


def enclosing(spans, offset):
    """The innermost function whose body holds offset."""
    best = None
    for begin, end, name in spans:
        if begin <= offset <= end and (best is None or begin > best[0]):
            best = (begin, name)
    return best[1] if best else ""


def declared(code, classes):
    """The names code declares as one of classes (a variable, a member, a
    parameter, a pointer or a smart pointer to one)."""
    names = set()
    alt = "|".join(classes)
    for m in re.finditer(r"\b(?:%s)\s*(?:[*&]\s*)?(\w+)\s*[;({=,)\[]" % alt, code):
        names.add(m.group(1))
    for m in re.finditer(r"<\s*(?:%s)\s*>\s*[*&]?\s*(\w+)\s*[;({=]" % alt, code):
        names.add(m.group(1))
    return names - set(classes) - {"const"}


def process_vars(code):
    return declared(code, ["QProcess"])


# What a file object is given its name by: setFileName on a Qt file class.
FILE_CLASSES = ["QFile", "QSaveFile", "QLockFile", "QTemporaryFile", "QLibrary", "QFileDevice"]


def self_tests(index):
    return {t for names in index.values() for t in names}


class Tree:
    def __init__(self, root):
        self.root = root
        self.rule_files = {}
        for kind, units in RULE_UNITS.items():
            for u in units:
                for ext in (".h", ".cpp"):
                    self.rule_files[u + ext] = kind
        self.helper_files = {u + ext for u in RULE_HELPERS for ext in (".h", ".cpp")}
        self.calls = [(w, re.compile(p), s) for w, p, s in CALLS + helper_calls()]

    def program_files(self, paths=None):
        skip = {"tests", ".git", "third_party"}
        found = []
        for top, dirs, files in os.walk(self.root):
            rel_top = os.path.relpath(top, self.root)
            dirs[:] = sorted(d for d in dirs if not (rel_top == "." and (d in skip or d.startswith("build")))
                             and not d.startswith("."))
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    rel = os.path.normpath(os.path.join(rel_top, f))
                    found.append(rel)
        if paths:
            wanted = [os.path.normpath(os.path.relpath(os.path.abspath(p), self.root)) for p in paths]
            found = [f for f in found if any(f == w or f.startswith(w.rstrip("/") + "/") or w == "." for w in wanted)]
        return found

    def read(self, rel):
        with open(os.path.join(self.root, rel), encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        code, comments = strip(text)
        return text, code, comments

    def violations(self, rel):
        """(line, what, instead) for each listed call of rel that is not
        the rules' own nor marked; markers of unknown kinds too."""
        if rel in self.rule_files or rel in self.helper_files:
            return []
        text, code, comments = self.read(rel)
        lines = code.split("\n")
        found = []
        for line, comment in comments.items():
            m = MARKER.search(comment)
            if m and m.group(1) not in MARKER_KINDS:
                found.append((line, "a marker of an unknown kind '%s'" % m.group(1),
                              "mark with one of: " + ", ".join(sorted(MARKER_KINDS))))
        hits = []
        for what, rx, instead in self.calls:
            for m in rx.finditer(code):
                hits.append((code.count("\n", 0, m.start()) + 1, what, instead))
        header = os.path.join(self.root, os.path.splitext(rel)[0] + ".h")
        members = code
        if rel.endswith(".cpp") and os.path.exists(header):
            members += "\n" + self.read(os.path.splitext(rel)[0] + ".h")[1]
        files = declared(members, FILE_CLASSES)
        if files:
            rx = re.compile(r"\b(%s)\s*(?:\.|->)\s*setFileName\s*\(" % "|".join(sorted(files)))
            for m in rx.finditer(code):
                hits.append((code.count("\n", 0, m.start()) + 1, "setFileName", OWN))
        procs = process_vars(code)
        if procs:
            rx = re.compile(r"\b(%s)\s*(?:\.|->)\s*(start|startDetached|startCommand|open)\s*\(" %
                            "|".join(sorted(procs)))
            for m in rx.finditer(code):
                hits.append((code.count("\n", 0, m.start()) + 1, "a QProcess start", START))
        seen = set()
        for line, what, instead in sorted(hits):
            if (line, what) in seen:
                continue
            seen.add((line, what))
            if self.marked(comments, line):
                continue
            found.append((line, what + " outside the rule units, with no by-path marker", "call " + instead + " instead"))
        return sorted(found)

    @staticmethod
    def marked(comments, line):
        for k in (line, line - 1):
            m = MARKER.search(comments.get(k, ""))
            if m and m.group(1) in MARKER_KINDS:
                return True
        return False

    # ---- Tables --------------------------------------------------------------
    def test_index(self):
        index = defaultdict(set)
        tests = os.path.join(self.root, "tests")
        for top, _, files in os.walk(tests):
            for f in files:
                if not f.endswith((".cpp", ".sh", ".py")):
                    continue
                path = os.path.join(top, f)
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for w in set(re.findall(r"[A-Za-z_]\w{3,}", fh.read())):
                        index[w].add(os.path.relpath(path, self.root))
        return index

    @staticmethod
    def tests_of(index, rel, where):
        """The tests that reach a site, best first: those naming its
        function, else its unit (the file's name), else the tests of its
        folder."""
        top = rel.split("/")[0]
        for key in (where.split("::")[-1], os.path.splitext(os.path.basename(rel))[0]):
            if len(key) > 3 and key in index:
                tests = sorted(index[key])
                near = [t for t in tests if t.split("/")[1:2] == [top]]
                return near or tests
        folder = "tests/" + os.path.dirname(rel) + "/"
        return sorted(t for t in self_tests(index) if t.startswith(folder))

    def tables(self):
        index = self.test_index()
        rows = defaultdict(list)
        kinds = "|".join(sorted(RULE_UNITS, key=len, reverse=True))
        use = re.compile(r"\b(%s)\b\s*(?:::\s*(\w+)\s*\(|(?:[*&]\s*)?\w+\s*[({])" % kinds)
        for rel in self.program_files():
            if rel in self.rule_files or rel in self.helper_files or rel.endswith(".h"):
                continue
            text, code, comments = self.read(rel)
            spans = function_spans(code)
            starts = [0]
            for k, c in enumerate(code):
                if c == "\n":
                    starts.append(k + 1)
            for m in use.finditer(code):
                line = code.count("\n", 0, m.start()) + 1
                fn = m.group(1) + ("::" + m.group(2) if m.group(2) else "")
                rows[m.group(1)].append((rel, line, enclosing(spans, m.start()), fn))
            for line, comment in comments.items():
                mk = MARKER.search(comment)
                if mk and mk.group(1) in MARKER_KINDS:
                    at = starts[line] if line < len(starts) else len(code) - 1
                    rows["marker: " + mk.group(1)].append((rel, line, enclosing(spans, at), mk.group(2).strip()))
        out = []
        for kind in sorted(rows):
            out.append("### %s\n" % kind)
            out.append("| Site | Function | Test |")
            out.append("|---|---|---|")
            for rel, line, where, fn in rows[kind]:
                test = ", ".join(os.path.basename(t) for t in self.tests_of(index, rel, where)[:3]) or "—"
                out.append("| `%s:%d` %s | `%s` | %s |" % (rel, line, ("`%s`" % where) if where else "", fn, test))
            out.append("")
        return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--tables", action="store_true", help="print the roads, one table per kind")
    ap.add_argument("paths", nargs="*")
    args = ap.parse_args()
    tree = Tree(os.path.abspath(args.root))
    if args.tables:
        print(tree.tables())
        return 0
    count = 0
    for rel in tree.program_files(args.paths):
        for line, what, instead in tree.violations(rel):
            print("%s:%d: %s; %s" % (rel, line, what, instead))
            count += 1
    if count:
        print("%d by-path call(s) outside the rule units" % count, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
