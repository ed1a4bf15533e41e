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

at the end of the call's own line (it covers that line's calls and no
other), with a kind of MARKER_KINDS that stands for that call: each kind
covers only the calls its library makes (MARKER_COVERS), so a marker never
lets through an open of the family's own file that the library does not
make itself. A file of the family's own never carries a marker: it goes
through OwnFolder; the one marker the home's files keep is SQLite's own
open of the database (and of its -wal and -shm beside it, by name), which
is known by its call, setDatabaseName (and a statement that has SQLite
write or open a file by the name it binds, VACUUM INTO or ATTACH).

The family's own by-path functions (RULE_HELPERS) are as much a road as the
system's calls: every function a helper unit's header declares whose body
opens, lists, makes, moves or removes by a path (a listed call, or a call
of another such function) must be on that list, and is then refused
outside the rule units as the system's calls are.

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
    "ProgramRule": ["shared/process/ProgramRule"],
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
# other alone. Every by-path function a helper's header declares is listed
# here (the check fails on one that is not).
RULE_HELPERS = {
    "shared/files/mdlZLCommonFiles": [
        "WriteFileBytes", "WriteFileThenRename", "ReplaceFileBytes", "ReadFileBytes",
        "CopyFile", "DeleteFile", "CopyFileRetry", "MoveFileRetry", "DeleteFileRetry",
        "ReadFile", "ReadRegularFile", "OpenRegularWhenFree", "OpenRegularFile",
        "ReadFileText", "RemoveDir", "MoveFile", "CopyOpenedFile",
        "FileInUse", "makedir", "MakeDirTree", "FindFileNoCase",
    ],
    # A folder made by its path takes whatever stands at every level of it;
    # a road makes its folder through FolderMaker::Open or a rule unit.
    "shared/files/FolderMaker": ["FolderMaker::MakePath", "FolderMaker::Make", "FolderMaker::MakeOne"],
    "shared/process/StartLines": ["StartLines::Start"],
    "shared/process/mdlZLCommonProcess": ["RunBounded", "ShellAndWait"],
}

# What an outside library may be handed by path, each with what the marker
# stands for.
MARKER_KINDS = {
    "sqlite": "SQLite opens the database file (and its -wal and -shm beside it) by its name",
    "libssh": "libssh reads its known-hosts or key file by its name",
    "lock": "a lock file Qt takes by its name (QLockFile)",
    "tls": "the TLS library reads a CA or key file by its name",
    "image": "an image reader or writer opens its file by name",
    "spell": "the spell checker opens its dictionary by name",
    "zip": "libzip opens an archive by its name",
    "print": "the printing or PDF layer writes its output file by name",
    "socket": "a local socket bound or reached by its path",
    "dbname": "a database server's own name for a database, no file at all",
    "resource": "a resource compiled into the program (a \":/\" name), no file on disk",
}

# The calls each kind stands for (the first field of CALLS): a marker on a
# line with none of them is refused, so that a kind known for one library's
# open never lets another open through (a lock marker on an open(2) of the
# home's own file).
MARKER_COVERS = {
    "sqlite": {"SQLite handed a file name"},
    "dbname": {"SQLite handed a file name"},
    "libssh": {"libssh handed a path"},
    "lock": {"QLockFile on a name"},
    "tls": {"the TLS library handed a path"},
    "image": {"an image file by name"},
    "spell": {"the spell checker handed a path"},
    "zip": {"libzip handed a path"},
    "print": {"an output file by name"},
    "socket": {"a local socket by path"},
    "resource": {"QFile on a name", "an image file by name"},
}

# ---- The calls looked for ---------------------------------------------------
# (what, pattern on stripped code, what to call instead)
OWN = "OwnFolder (the family's own files), PickedFile (a file a person picks), SystemFiles (a system file)"
START = "ProgramStart::StartOrLoad"
# What makes a file object on a name: the class, what the call is called,
# what to call instead, and whether a device argument (&buffer) is no name.
# Each is looked for under its own name and under every alias a file gives it
# (using/typedef), as a variable, a temporary, make_unique/make_shared and new.
NAMED = [
    ("QFile", "QFile on a name", OWN, False),
    ("QSaveFile", "QSaveFile on a name", "OwnFolder::WriteBytes, FileMaker, PickedFile", False),
    ("QLockFile", "QLockFile on a name", "a lock inside a folder the rule opened", False),
    ("QImageReader", "an image file by name", "a marker: image", True),
    ("QImageWriter", "an image file by name", "a marker: image", True),
    ("QPdfWriter", "an output file by name", "a marker: print", False),
]
FOLDER = "FolderMaker::Open, OwnFolder (a folder of the home), PickedFile (a folder a person picks)"
SOCKET = "a marker: socket, on a socket whose folder the rule opened"
CALLS = [
    ("QSettings on a file", r"\bQSettings\b", "Registry, or OwnFolder for a settings file"),
    ("a file stream", r"\bstd\s*::\s*(?:i|o)?fstream\b", OWN),
    ("fopen", r"(?<![\w.>:])(?:::\s*)?f(?:re)?open\s*\(", OWN),
    # The system's calls are written ::open and so on; an unqualified one
    # is told from a member of the same name by its flags or its char path.
    ("open on a path", r"(?<![\w.>:])::\s*(?:open|open64|creat)\s*\(", "OwnFolder::OpenOwnFileAt, openat on a folder the rule opened"),
    ("open on a path", r"(?<![\w.>:])(?:open|open64|creat)\s*\([^;{}]*\bO_(?:RDONLY|WRONLY|RDWR|CREAT)", "OwnFolder::OpenOwnFileAt, openat on a folder the rule opened"),
    # The *at calls on AT_FDCWD are the path calls under another name: no
    # folder was opened, so nothing on the way was judged.
    ("a call at the working folder (AT_FDCWD)", r"\bAT_FDCWD\b", "a folder the rule opened (OwnFolder, FolderMaker::Open) and its descriptor"),
    ("opendir", r"(?<![\w.>:])(?:::\s*)?opendir\s*\(", "OwnFolder::EntryNamesAt"),
    ("a QDir listing", r"(?:\.|->)\s*entry(?:Info)?List\s*\(", "OwnFolder::EntryNamesAt, OutsideFiles"),
    ("QDirIterator", r"\bQDirIterator\b", "OwnFolder::EntryNamesAt"),
    ("QFile::copy/rename/remove", r"\bQFile\s*::\s*(?:copy|rename|remove|link|moveToTrash)\s*\(", "OwnFolder::MoveFrom, CopyFrom, Remove"),
    ("rename/unlink/remove by path", r"(?<![\w.>:])::\s*(?:rename|unlink|remove|rmdir)\s*\(", "OwnFolder::MoveFrom, Remove, RenameNoReplace"),
    ("rename/unlink/remove by path", r"(?<![\w.>:])(?:rename|unlink|remove|rmdir)\s*\([^;{}]*(?:constData|c_str|encodeName)\s*\(", "OwnFolder::MoveFrom, Remove, RenameNoReplace"),
    ("the filesystem library on a path", r"\bstd\s*::\s*filesystem\s*::\s*(?:create_director(?:y|ies)|remove(?:_all)?|rename|copy(?:_file)?|permissions|directory_iterator|recursive_directory_iterator)\b", OWN),
    # What the family sets on its own files, by path.
    ("chmod/chown by path", r"(?<![\w.>:])(?:::\s*)?(?:chmod|chown|lchown)\s*\(", "fchmod on what the rule opened (OwnFolder)"),
    ("setPermissions by path", r"\bQ(?:File|FileDevice)\s*::\s*setPermissions\s*\(", "fchmod on what the rule opened (OwnFolder)"),
    # Folders made, and removed, by path.
    ("a folder made by path", r"(?<![\w.>:])(?:::\s*)?mkdir\s*\(", FOLDER),
    ("a folder made by path", r"\bQDir\s*(?:\([^;{}]*?\))?\s*(?:\.|->|::)\s*(?:mkpath|mkdir|rmpath|rmdir|removeRecursively)\s*\(", FOLDER),
    ("a QTemporaryDir", r"\bQTemporaryDir\s+\w+\s*[;({]|(?<![\w:<])QTemporaryDir\s*[({]|\b(?:make_unique|make_shared)\s*<\s*QTemporaryDir\s*>|\bnew\s+QTemporaryDir\b", "OwnFolder (a work folder in the home's tmp/)"),
    # A local socket is reached by its path as a file is.
    ("a local socket by path", r"\bQLocalServer\s*::\s*removeServer\s*\(", SOCKET),
    ("a local socket by path", r"\bsockaddr_un\s+\w+", SOCKET),
    ("a local file handed on by path", r"\bQUrl\s*::\s*fromLocalFile\s*\(", "PickedFile (a file a person opens), OwnFolder"),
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
    ("the TLS library handed a path", r"\bQSslCertificate\s*::\s*fromPath\s*\(|(?:\.|->)\s*addCaCertificates\s*\(\s*[^)\s]|\bxmpp_conn_set_(?:cafile|capath|client_cert)\s*\(", "a marker: tls"),
    ("the spell checker handed a path", r"\bHunspell\s*(?:_create\s*)?\(|\bnew\s+Hunspell\b|make_unique\s*<\s*Hunspell\s*>", "a marker: spell"),
    ("libzip handed a path", r"\bzip_open\s*\(|\bzip_source_file(?:_create)?\s*\(", "a marker: zip"),
    ("an output file by name", r"(?:\.|->)\s*setOutputFileName\s*\(", "a marker: print"),
]


# Statements that have SQLite itself write or open a file by the name they
# carry, looked for in the program's string literals.
STATEMENTS = [
    ("SQLite handed a file name", re.compile(r'"\s*(?:VACUUM\s+INTO|ATTACH(?:\s+DATABASE)?)\b', re.I), "a marker: sqlite"),
]


def aliases(code, cls):
    """The names code gives cls (using X = cls; typedef cls X;)."""
    names = {m.group(1) for m in re.finditer(r"\busing\s+(\w+)\s*=\s*(?:::\s*)?%s\s*;" % cls, code)}
    names |= {m.group(1) for m in re.finditer(r"\btypedef\s+(?:::\s*)?%s\s+(\w+)\s*;" % cls, code)}
    return names


def named_calls(code):
    """(what, pattern, instead) for each file class made on a name, under
    its own name and the aliases code gives it."""
    out = []
    for cls, what, instead, device in NAMED:
        arg = r"[^)}\s&]" if device else r"[^)}\s]"
        for name in sorted({cls} | aliases(code, cls)):
            for rx in (r"\b%s\s+\w+\s*[({]\s*%s" % (name, arg),
                       r"(?<![\w:])%s\s*[({]\s*%s" % (name, arg),
                       r"\b(?:make_unique|make_shared)\s*<\s*%s\s*>\s*\(\s*%s" % (name, arg),
                       r"\bnew\s+%s\s*[({]\s*%s" % (name, arg)):
                out.append((what, re.compile(rx), instead))
    return out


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
    """The names code declares as one of classes or an alias of one (a
    variable, a member, a parameter, a pointer or a smart pointer to one,
    an auto or a member given a new one)."""
    names = set()
    classes = sorted(set(classes) | {a for c in classes for a in aliases(code, c)})
    alt = "|".join(classes)
    for m in re.finditer(r"\b(?:%s)\s*(?:[*&]\s*)?(\w+)\s*[;({=,)\[]" % alt, code):
        names.add(m.group(1))
    for m in re.finditer(r"<\s*(?:%s)\s*>\s*[*&]?\s*(\w+)\s*[;({=]" % alt, code):
        names.add(m.group(1))
    for m in re.finditer(r"\b(\w+)\s*(?:=|\.\s*reset\s*\()\s*(?:new\s+(?:%s)\b|(?:std\s*::\s*)?make_(?:unique|shared)\s*<\s*(?:%s)\s*>)"
                         % (alt, alt), code):
        names.add(m.group(1))
    return names - set(classes) - {"const", "auto"}


# What a file object is given its name by: setFileName on a Qt file class.
FILE_CLASSES = ["QFile", "QSaveFile", "QLockFile", "QTemporaryFile", "QLibrary", "QFileDevice"]
# What a variable of a class is made to do by path: the class, its members,
# what the call is called, what to call instead.
MEMBER_CALLS = [
    (FILE_CLASSES, r"setFileName", "setFileName", OWN),
    (["QProcess"], r"start|startDetached|startCommand|open", "a QProcess start", START),
    # A child's own file is opened by Qt by its name (the null device is none).
    (["QProcess"], r"setStandard(?:Input|Output|Error)File(?!\s*\(\s*QProcess\s*::\s*nullDevice)", "a QProcess file by name", START),
    (["QDir"], r"mkpath|mkdir|rmpath|rmdir|removeRecursively|remove|rename", "a folder made by path", FOLDER),
    (["QLocalServer"], r"listen", "a local socket by path", SOCKET),
    (["QLocalSocket"], r"connectToServer|setServerName", "a local socket by path", SOCKET),
]


def line_of(code, offset):
    return code.count("\n", 0, offset) + 1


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

    def with_header(self, rel, code):
        """code, and its header's when rel is a .cpp beside one: a member
        declared there is used here."""
        header = os.path.splitext(rel)[0] + ".h"
        if rel.endswith(".cpp") and os.path.exists(os.path.join(self.root, header)):
            return code + "\n" + self.read(header)[1]
        return code

    def hits(self, rel, code, text=None):
        """(offset, what, instead) of every listed call in code."""
        found = []
        for what, rx, instead in self.calls + named_calls(self.with_header(rel, code)):
            for m in rx.finditer(code):
                found.append((m.start(), what, instead))
        if text is not None:
            for what, rx, instead in STATEMENTS:
                for m in rx.finditer(text):
                    if code[m.start()] == '"':  # a literal's opening quote, not a comment's text
                        found.append((m.start(), what, instead))
        members = self.with_header(rel, code)
        for classes, calls, what, instead in MEMBER_CALLS:
            names = declared(members, classes)
            if not names:
                continue
            rx = re.compile(r"\b(?:%s)\s*(?:\.|->)\s*(?:%s)\s*\(" % ("|".join(sorted(names)), calls))
            for m in rx.finditer(code):
                found.append((m.start(), what, instead))
        return found

    def violations(self, rel):
        """(line, what, instead) for each listed call of rel that is not
        the rules' own nor marked; markers of unknown kinds, markers on a
        line with no call of their kind, and by-path functions of a helper
        missing from its list too."""
        if rel in self.helper_files:
            return self.unlisted_helpers(rel)
        if rel in self.rule_files:
            return []
        text, code, comments = self.read(rel)
        found = []
        by_line = defaultdict(set)
        hits = []
        for offset, what, instead in self.hits(rel, code, text):
            line = line_of(code, offset)
            by_line[line].add(what)
            hits.append((line, what, instead))
        markers = {}
        for line, comment in comments.items():
            m = MARKER.search(comment)
            if not m:
                continue
            kind = m.group(1)
            if kind not in MARKER_KINDS:
                found.append((line, "a marker of an unknown kind '%s'" % kind,
                              "mark with one of: " + ", ".join(sorted(MARKER_KINDS))))
            elif not by_line[line] & MARKER_COVERS[kind]:
                found.append((line, "a marker '%s' on a line with no call it stands for (%s)"
                              % (kind, ", ".join(sorted(MARKER_COVERS[kind]))),
                              "put the marker on the call's own line, or open through OwnFolder"))
            else:
                markers[line] = kind
        seen = set()
        for line, what, instead in sorted(hits):
            if (line, what) in seen:
                continue
            seen.add((line, what))
            if what in MARKER_COVERS.get(markers.get(line), ()):
                continue
            found.append((line, what + " outside the rule units, with no by-path marker", "call " + instead + " instead"))
        return sorted(found)

    def declared_in_header(self, rel):
        header = os.path.splitext(rel)[0] + ".h"
        if not os.path.exists(os.path.join(self.root, header)):
            return set()
        code = self.read(header)[1]
        # A function that takes no path (a name, a text or bytes, a char
        # pointer) acts by none of its callers'.
        return {m.group(1) for m in re.finditer(r"\b(\w+)\s*\(([^;{}]*)\)\s*(?:const\s*)?(?:noexcept\s*)?;", code)
                if re.search(r"\b(?:QString|QByteArray|string|path)\b|\bchar\s*\*", m.group(2))}

    def unlisted_helpers(self, rel):
        """The functions of a helper unit that its header declares and that
        open, list, make, move or remove by a path (a listed call in their
        body) without standing in RULE_HELPERS: each is a road its callers
        would take unseen."""
        if not rel.endswith(".cpp"):
            return []
        unit = os.path.splitext(rel)[0]
        listed = {n.split("::")[-1] for n in RULE_HELPERS[unit]}
        public = self.declared_in_header(rel) - listed
        if not public:
            return []
        text, code, comments = self.read(rel)
        spans = function_spans(code)
        hits = [offset for offset, _, _ in self.hits(rel, code, text)]
        found = []
        for begin, end, name in spans:
            short = name.split("::")[-1]
            if short in public and any(begin <= h <= end for h in hits):
                found.append((line_of(code, max(0, code.rfind(short, 0, begin))), "a by-path function '%s' of a rule helper, not on its list" % short,
                              "add it to RULE_HELPERS[\"%s\"], or make it take a folder the rule opened" % unit))
        return sorted(set(found))

    # ---- Tables --------------------------------------------------------------
    # A row names a test only where the test calls the site's function, or a
    # function that calls it directly: a word, a file name or a folder shared
    # with the site proves nothing about whether a test reaches it.
    INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)

    def unit_index(self):
        """For every program .cpp: its unit's header (when there is one),
        the headers it includes, and its functions' (name, body)."""
        units = {}
        for rel in self.program_files():
            if not rel.endswith(".cpp"):
                continue
            text, code, _ = self.read(rel)
            header = os.path.splitext(rel)[0] + ".h"
            own = header if os.path.exists(os.path.join(self.root, header)) else None
            bodies = [(name.split("::")[-1], code[begin:end]) for begin, end, name in function_spans(code)]
            units[rel] = (own, set(self.INCLUDE.findall(text)), bodies, code)
        return units

    def test_files(self):
        found = []
        tests = os.path.join(self.root, "tests")
        for top, dirs, files in os.walk(tests):
            # The check's own fixture is a small tree of its own, no test.
            dirs[:] = [d for d in dirs if d != "by_path_fixture"]
            for f in sorted(files):
                if f.endswith(".cpp"):
                    rel = os.path.relpath(os.path.join(top, f), self.root)
                    text, code, _ = self.read(rel)
                    found.append((rel, set(self.INCLUDE.findall(text)), code))
        return sorted(found)

    @staticmethod
    def calls_name(code, name):
        return re.search(r"(?<![\w])%s\s*\(" % re.escape(name), code) is not None

    def reachers(self, units, rel, where):
        """(unit, name) of the site's function and of every function that
        calls it directly: in its own file, or in a file that includes the
        header that declares it."""
        if not where or where.split("::")[-1] == "main":
            return []
        short = where.split("::")[-1]
        own = units.get(rel, (None,))[0]
        out = [(rel, short)]
        for other, (header, includes, bodies, _) in units.items():
            if other != rel and (own is None or own not in includes):
                continue
            for name, body in bodies:
                if name != short and self.calls_name(body, short):
                    out.append((other, name))
        return sorted(set(out))

    def tests_reaching(self, units, tests, rel, where):
        found = set()
        for unit, name in self.reachers(units, rel, where):
            header = units.get(unit, (None,))[0]
            if header is None:
                continue
            for test, includes, code in tests:
                if header in includes and self.calls_name(code, name):
                    found.add(test)
        return sorted(found)

    def rows(self):
        rows = defaultdict(list)
        kinds = "|".join(sorted(RULE_UNITS, key=len, reverse=True))
        # A call of a rule function, a variable of a rule class, or a
        # temporary one made on a path (a default-made one opens nothing).
        use = re.compile(r"\b(%s)\b\s*(?:::\s*(\w+)\s*\(|(?:[*&]\s*)?\w+\s*[({]|\((?!\s*\)))" % kinds)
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
                line = line_of(code, m.start())
                fn = m.group(1) + ("::" + m.group(2) if m.group(2) else "")
                rows[m.group(1)].append((rel, line, enclosing(spans, m.start()), fn))
            by_line = defaultdict(set)
            for offset, what, _ in self.hits(rel, code, text):
                by_line[line_of(code, offset)].add(what)
            for line, comment in comments.items():
                mk = MARKER.search(comment)
                if mk and mk.group(1) in MARKER_KINDS and by_line[line] & MARKER_COVERS[mk.group(1)]:
                    at = starts[line - 1] if line - 1 < len(starts) else len(code) - 1
                    rows["marker: " + mk.group(1)].append((rel, line, enclosing(spans, at), mk.group(2).strip()))
        return rows

    def tables(self):
        units = self.unit_index()
        tests = self.test_files()
        rows = self.rows()
        out = []
        for kind in sorted(rows):
            out.append("### %s\n" % kind)
            out.append("| Site | Function | Test |")
            out.append("|---|---|---|")
            for rel, line, where, fn in rows[kind]:
                reach = self.tests_reaching(units, tests, rel, where)
                test = ", ".join(os.path.basename(t) for t in reach[:3]) or "none"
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
