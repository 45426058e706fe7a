#!/usr/bin/env python3
"""How the sources hang together: circles in the includes, and files and
functions grown past what a reader takes in at once.

  scripts/structure-check.py [--root DIR] [--report] [--baseline FILE [--write]]

A unit is a header and its source file (Foo.h with Foo.cpp). A circle is a
set of units that include each other, directly or by way of others. Files in
client/ over 600 lines and functions over 80 lines (form-generated code
aside) are listed. Exit status 1 when anything is found, unless --report.

With --baseline, only findings the file does not list count: what the code
had when the check came is written down there and may only shrink. A
finding that is gone is named, so that its line can go too. --write puts
the current findings in the file.
"""
import argparse
import os
import re
import sys

SOURCE_DIRS = ("shared", "client", "generator")
FILE_LIMIT = 600
FUNCTION_LIMIT = 80
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def sources(root):
    for top in SOURCE_DIRS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if name.endswith((".h", ".cpp")):
                    yield os.path.relpath(os.path.join(folder, name), root)


def unit_of(path):
    return os.path.splitext(path)[0]


def resolve(root, including, name):
    for base in (os.path.dirname(including), "", "client", "generator"):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def include_graph(root, files):
    graph = {}
    for path in files:
        unit = unit_of(path)
        graph.setdefault(unit, set())
        with open(os.path.join(root, path), encoding="utf-8") as f:
            for line in f:
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = resolve(root, path, m.group(1))
                if target and unit_of(target) != unit:
                    graph[unit].add(unit_of(target))
    return graph


def circles(graph):
    """Strongly connected components of more than one unit (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def long_functions(text):
    """(name, first line, length) of every function body, found as the
    repository's format writes them: the opening brace alone at the start of
    a line, the closing one likewise, the signature just above."""
    lines = text.split("\n")
    out = []
    start = None
    for i, line in enumerate(lines):
        if line == "{" and start is None:
            start = i
        elif line == "}" and start is not None:
            j = start - 1
            while j > 0 and (lines[j].startswith((" ", "\t", ":")) or lines[j] == ""):
                j -= 1
            head = lines[j].strip()
            length = i - j + 1
            if length > FUNCTION_LIMIT and not head.startswith(("namespace", "class ", "struct ", "enum ")):
                out.append((head, j + 1, length))
            start = None
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    parser.add_argument("--report", action="store_true", help="list what is found, but exit 0")
    parser.add_argument("--baseline", help="findings known before, which do not count")
    parser.add_argument("--write", action="store_true", help="write the current findings to the baseline")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    files = list(sources(root))
    findings = {}  # key without line numbers or sizes -> the line shown
    for c in circles(include_graph(root, files)):
        key = "include circle: " + " -> ".join(c)
        findings[key] = key
    for path in files:
        with open(os.path.join(root, path), encoding="utf-8") as f:
            text = f.read()
        n = text.count("\n")
        if path.startswith("client" + os.sep) and n > FILE_LIMIT:
            findings[f"long file: {path}"] = f"{path}: {n} lines (over {FILE_LIMIT})"
        if os.path.basename(path).startswith("ui_"):
            continue
        for head, line, length in long_functions(text):
            findings[f"long function: {path}: {head[:90]}"] = f"{path}:{line}: {length} lines: {head[:90]}"
    known = set()
    if args.baseline and os.path.exists(args.baseline) and not args.write:
        with open(args.baseline, encoding="utf-8") as f:
            known = {line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")}
    if args.baseline and args.write:
        with open(args.baseline, "w", encoding="utf-8") as f:
            f.write("# Written by scripts/structure-check.py --write: findings the code had\n"
                    "# when the check came. Fix one, then take its line out.\n")
            for key in sorted(findings):
                f.write(key + "\n")
        print(f"{len(findings)} findings written to {args.baseline}")
        return 0
    # A circle stays the one written down while it still holds two of its
    # units together (a unit split in two or renamed changes its list).
    def units(key):
        return set(key.split(": ", 1)[1].split(" -> ")) if key.startswith("include circle: ") else set()

    def same_circle(key, others):
        return any(len(units(key) & units(o)) >= 2 for o in others if o.startswith("include circle: "))

    new = [k for k in sorted(findings) if k not in known and not (units(k) and same_circle(k, known))]
    for key in sorted(findings):
        print(("NEW " if key in new else "") + findings[key])
    for key in sorted(known - set(findings)):
        if units(key) and same_circle(key, findings):
            print(f"changed (write the baseline anew): {key}")
        else:
            print(f"gone (take it out of the baseline): {key}")
    print(f"{len(files)} files, {len(findings)} findings, {len(new)} new")
    return 1 if new and not args.report else 0


if __name__ == "__main__":
    sys.exit(main())
