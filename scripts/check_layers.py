#!/usr/bin/env python3
"""Checks that the libraries under src/ only point down the layers (docs/layers.md).

Two kinds of edge are read: every `#include "folder/..."` line of a source file under src/<folder>/, and every
orvo_* library named on a `target_link_libraries` line of a CMakeLists.txt under src/. An edge may point into
its own folder or into a folder of a lower layer; one that points up or sideways (to another folder of the
same layer) is a problem, and so is a cycle among the libraries. Prints one line per problem and exits 1 when
there is any.

--map prints the include counts between folders and the libraries' links instead (for a closing note).
--root names another tree (the checker's own tests).
"""
import argparse
import collections
import pathlib
import re
import sys

from data_checks import report

# The layers, bottom first. Folders of one layer do not include each other.
LAYERS = (
    ("platform",),
    ("log",),
    ("system",),
    ("strings", "plan", "script", "net"),
    ("deploy",),
    ("flow",),
    ("telemetry", "ui"),
    ("app",),
)
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".in"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([A-Za-z0-9_]+)/[^"]*"', re.MULTILINE)
LIBRARY = re.compile(r"\badd_(?:library|executable)\(\s*([A-Za-z0-9_.-]+)")
LINKS = re.compile(r"\btarget_link_libraries\(\s*([A-Za-z0-9_.-]+)([^)]*)\)", re.DOTALL)
COMMENT = re.compile(r"#[^\n]*")


def allowed(source, target):
    """An edge from folder source to folder target."""
    return source == target or (target in RANK and source in RANK and RANK[target] < RANK[source])


def read_includes(src):
    """(file, line number, from folder, to folder) for every include of a project header."""
    edges = []
    for path in sorted(src.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        folder = path.relative_to(src).parts[0]
        text = path.read_text(encoding="utf-8", errors="replace")
        for match in INCLUDE.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            edges.append((path.relative_to(src.parent), line, folder, match.group(1)))
    return edges


def read_libraries(src):
    """The folder of every target defined under src/, and the orvo_* libraries each one links."""
    folders, links = {}, collections.defaultdict(set)
    for cmake in sorted(src.rglob("CMakeLists.txt")):
        folder = cmake.relative_to(src).parts[0]
        text = COMMENT.sub("", cmake.read_text(encoding="utf-8"))
        for name in LIBRARY.findall(text):
            folders[name] = folder
        for name, rest in LINKS.findall(text):
            links[name].update(token for token in rest.split() if token.startswith("orvo_"))
    return folders, links


def find_cycle(links):
    """One cycle among the libraries as a list of names, or None."""
    state = {}

    def visit(name, path):
        state[name] = "open"
        path.append(name)
        for target in sorted(links.get(name, ())):
            if state.get(target) == "open":
                return path[path.index(target):] + [target]
            if target not in state:
                cycle = visit(target, path)
                if cycle:
                    return cycle
        path.pop()
        state[name] = "done"
        return None

    for name in sorted(links):
        if name not in state:
            cycle = visit(name, [])
            if cycle:
                return cycle
    return None


def check(root):
    src = root / "src"
    problems = []
    for path, line, source, target in read_includes(src):
        if source not in RANK:
            problems.append(f"{path}: the folder src/{source} has no layer (docs/layers.md)")
        elif target in RANK and not allowed(source, target):
            problems.append(f"{path}:{line}: includes {target}/, which is not below {source}/")
    folders, links = read_libraries(src)
    for name, targets in sorted(links.items()):
        for target in sorted(targets):
            if name in folders and target in folders and not allowed(folders[name], folders[target]):
                problems.append(f"{name} (src/{folders[name]}) links {target} (src/{folders[target]}), "
                                f"which is not below it")
    cycle = find_cycle(links)
    if cycle:
        problems.append("the libraries link in a cycle: " + " -> ".join(cycle))
    return problems


def print_map(root):
    src = root / "src"
    counts = collections.Counter((source, target) for _, _, source, target in read_includes(src)
                                 if source != target and target in RANK)
    order = sorted({source for source, _ in counts} | {target for _, target in counts},
                   key=lambda folder: (RANK.get(folder, 99), folder))
    print("Includes between folders (from -> to: count):")
    for source in order:
        row = [f"{target} {counts[source, target]}" for target in order if counts[source, target]]
        if row:
            print(f"  {source} -> " + ", ".join(row))
    folders, links = read_libraries(src)
    print("Library links:")
    for name in sorted(links, key=lambda lib: (RANK.get(folders.get(lib), 99), lib)):
        if links[name]:
            print(f"  {name} -> " + ", ".join(sorted(links[name])))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=pathlib.Path, default=pathlib.Path(__file__).resolve().parents[1])
    parser.add_argument("--map", action="store_true")
    args = parser.parse_args(argv)
    if args.map:
        print_map(args.root)
        return 0
    return report(check(args.root), "the layers", "The layers only point down.")


if __name__ == "__main__":
    sys.exit(main())
