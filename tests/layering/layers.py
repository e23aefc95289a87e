#!/usr/bin/env python3
"""The include rule of the source tree, checked.

Each row of LAYERS may include headers of the rows before it, never of a row after it nor
of a neighbour in its own row. CLASS_ID_ONLY folders are reached by class id and DISPID
alone: no other folder includes them. STANDALONE folders include no other folder at all.
Qt headers appear only in platform/qt, in */qt/ folders and in host/.

Beside src/: tools/, tests/ and bench/ may include any src/ header and Qt (a program or a
test uses what it drives); python/ is an automation client: it includes platform/, and
capture/ for the headless capture job behind its Scope, and host/ModuleSetup.h for the
first-start registration of the modules.

    layers.py [ROOT]    prints every breach as "file:line: reason" and exits 1 when any
"""
import os
import re
import sys

# Bottom row first, as docs/architecture.md draws them top down.
LAYERS = [
    ("platform",),
    ("measure",),
    ("chart",),
    ("support", "textdb", "device"),
    ("settings",),
    ("defs",),
    ("acq", "sim", "graphic"),
    ("target",),
    ("dialogs", "export"),
    ("control",),
    ("capture",),
    ("host",),
]
CLASS_ID_ONLY = {"chart"}
STANDALONE = {"measure"}  # folders that include nothing but the standard library
QT_FREE_ROOTS = {"python"}  # beside src/, trees whose files follow the Qt rule too
ANY_LAYER_ROOTS = {"tools", "tests", "bench"}
PYTHON_REACHES = {"platform", "capture"}  # what python/ may include, and the one header below
PYTHON_HEADERS = {"host/ModuleSetup.h"}  # the first-start registration every client shares
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

ROW = {name: i for i, row in enumerate(LAYERS) for name in row}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT_HEADER = re.compile(r'^(Qt[A-Za-z]*/)?(Q[A-Z]\w*|q\w+\.h)$')


def _qt_allowed(parts):
    """parts: the path below src/ split in folders."""
    return parts[0] == "host" or "qt" in parts[:-1]


def check_file(root, rel):
    """Breaches of one file; rel is its path from ROOT with '/' separators."""
    parts = rel.split("/")
    top = parts[0]
    if top == "src":
        inner = parts[1:]
        own = inner[0] if len(inner) > 1 else None
        if own is not None and own not in ROW:
            return [f"{rel}:1: folder src/{own} has no row in the layer table of tests/layering/layers.py"]
        qt_ok = own is not None and _qt_allowed(inner)
    elif top in ANY_LAYER_ROOTS:
        own, qt_ok = None, True
    elif top in QT_FREE_ROOTS:
        own, qt_ok = None, False
    else:
        return []
    found = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            bracket, header = m.groups()
            where = f"{rel}:{number}"
            if bracket == "<" and QT_HEADER.match(header):
                if not qt_ok:
                    found.append(f"{where}: Qt header <{header}> outside platform/qt, */qt/ and host/")
                continue
            hparts = header.split("/")
            target = hparts[0]
            if len(hparts) < 2 or target not in ROW:
                continue
            if top in QT_FREE_ROOTS and target not in PYTHON_REACHES and header not in PYTHON_HEADERS:
                found.append(f"{where}: {top}/ reaches the system by class id and through capture/; it includes platform/ and capture/ only, not {header}")
            if own is None or target == own:
                continue
            if own in STANDALONE:
                found.append(f"{where}: {own}/ depends on the standard library only; it may not include {header}")
                continue
            if target in CLASS_ID_ONLY:
                found.append(f"{where}: {target}/ is reached by class id and DISPID only; {own}/ may not include {header}")
            elif ROW[target] > ROW[own]:
                found.append(f"{where}: {own}/ includes {header} of the layer above it")
            elif ROW[target] == ROW[own]:
                found.append(f"{where}: {own}/ includes {header} of its neighbour in the same row")
    return found


def check_tree(root):
    found = []
    for top in sorted({"src"} | ANY_LAYER_ROOTS | QT_FREE_ROOTS):
        base = os.path.join(root, top)
        for folder, dirs, files in os.walk(base):
            dirs.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    rel = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")
                    found.extend(check_file(root, rel))
    return found


def main(argv):
    if len(argv) > 1 and argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    found = check_tree(root)
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} include(s) break the layering; see docs/architecture.md", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
