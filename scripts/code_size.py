#!/usr/bin/env python3
"""Lines per file and lines per function of the C++ sources under a folder (default src/), largest first.

A measure for reviews and closing notes, not a check: it exits 0 whatever it finds. Functions are found by
their braces (comments, strings and character literals skipped): a brace opened at namespace or class level
after a parenthesised list is a function body, member functions defined inside a class included; a
function's lines run from its body's opening line to its closing brace.
"""
import argparse
import pathlib
import re
import sys

SUFFIXES = {".h", ".hpp", ".cpp", ".cc"}
NAME = re.compile(r"([A-Za-z_~][A-Za-z0-9_:~<>=!+\-*/\[\]]*)\s*\($")


def strip(text):
    """The text with comments, strings and character literals blanked, newlines kept."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            open_paren = text.find("(", i)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def function_name(header):
    """The name before the parameter list of a function header, or None when it is not one."""
    header = re.sub(r"\s+", " ", header).strip()
    if not header or header.startswith(("namespace", "extern")):
        return None
    if re.match(r"^(template\s*<.*>\s*)?(class|struct|union|enum)\b", header) and "(" not in header.split("{")[0]:
        return None
    depth, cut = 0, None
    for index in range(len(header) - 1, -1, -1):  # the parameter list: the first top-level "(...)"
        if header[index] == ")":
            depth += 1
        elif header[index] == "(":
            depth -= 1
            if depth == 0:
                cut = index
    if cut is None:
        return None
    match = NAME.search(header[:cut + 1])
    if not match or match.group(1) in {"if", "for", "while", "switch", "catch", "return"}:
        return None
    return match.group(1)


def functions(path):
    """(name, first line, lines) of every function body in the file."""
    text = strip(path.read_text(encoding="utf-8", errors="replace"))
    found, stack, start = [], [], 0  # stack: (kind, name, line) per open brace
    line = 1
    for index, c in enumerate(text):
        if c == "\n":
            line += 1
        elif c in ";":
            if all(kind != "function" for kind, _, _ in stack):
                start = index + 1
        elif c == "{":
            kind, name = "block", None
            if all(kind_ != "function" for kind_, _, _ in stack):
                header = text[start:index]
                name = function_name(header.split("\n#")[0] if header.lstrip().startswith("#") else header)
                kind = "function" if name else "scope"
            stack.append((kind, name, line))
            start = index + 1
        elif c == "}" and stack:
            kind, name, first = stack.pop()
            if kind == "function":
                found.append((name, first, line - first + 1))
            if all(kind_ != "function" for kind_, _, _ in stack):
                start = index + 1
    return found


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parents[1] / "src")
    parser.add_argument("--most", type=int, default=15, help="rows of each list")
    args = parser.parse_args(argv)
    files = sorted(path for path in args.folder.rglob("*") if path.suffix in SUFFIXES and path.is_file())
    sizes = sorted(((len(path.read_text(encoding="utf-8", errors="replace").splitlines()), path) for path in files),
                   key=lambda row: (-row[0], str(row[1])))
    bodies = sorted(((length, f"{path.relative_to(args.folder.parent)}:{first} {name}")
                     for path in files for name, first, length in functions(path)),
                    key=lambda row: (-row[0], row[1]))
    total = sum(size for size, _ in sizes)
    print(f"{len(files)} files, {total} lines, {len(bodies)} functions; files over 300 lines: "
          f"{sum(1 for size, _ in sizes if size > 300)}; functions over 50 lines: "
          f"{sum(1 for length, _ in bodies if length > 50)}")
    print("Largest files (lines):")
    for size, path in sizes[:args.most]:
        print(f"  {size:5} {path.relative_to(args.folder.parent)}")
    print("Largest functions (lines):")
    for length, where in bodies[:args.most]:
        print(f"  {length:5} {where}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
