#!/usr/bin/env python3
"""Holds the includes of every source folder to the folder's declared edges.

folderedges.py SOURCE_DIR FOLDER=DEP,DEP ...   (the declarations, in order)

A folder's .h, .cpp and .c files may include headers of the folder itself
and of the folders it depends on, directly or through them; an include of
any other declared folder fails, naming the file and the line. A folder
that depends on one declared after it fails too (the edges form no cycle).
Includes outside the declared folders (the standard library, tests/) are
not this check's concern.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path, folders):
    """The declared folder that holds path directly, or None."""
    for f in sorted(folders, key=len, reverse=True):
        if path.startswith(f + "/") and "/" not in path[len(f) + 1:]:
            return f
    return None


def main(argv):
    if len(argv) < 2:
        print("usage: folderedges.py SOURCE_DIR FOLDER=DEP,... ...", file=sys.stderr)
        return 2
    root = argv[0]
    edges = {}
    faults = []
    for decl in argv[1:]:
        name, _, deps = decl.partition("=")
        deps = [d for d in deps.split(",") if d]
        for d in deps:
            if d not in edges:
                faults.append(f"{name} depends on {d}, which is not declared before it")
        edges[name] = deps
    reach = {}
    for name in edges:  # declaration order: every dependency is done already
        r = set()
        for d in edges[name]:
            r.add(d)
            r |= reach.get(d, set())
        reach[name] = r
    for name in edges:
        d = os.path.join(root, name)
        if not os.path.isdir(d):
            faults.append(f"{name}/ is declared but does not exist")
            continue
        for b in sorted(os.listdir(d)):
            if not re.search(r"\.(h|cpp|c)$", b):
                continue
            with open(os.path.join(d, b), encoding="utf-8", errors="replace") as fh:
                for no, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = folder_of(m.group(1), edges)
                    if target is None or target == name or target in reach[name]:
                        continue
                    faults.append(f"{name}/{b}:{no}: includes {m.group(1)}, but {name} does not depend on {target}")
    for f in faults:
        print("folder_edges: " + f, file=sys.stderr)
    if faults:
        return 1
    print(f"folder_edges: {len(edges)} folders keep their edges")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
