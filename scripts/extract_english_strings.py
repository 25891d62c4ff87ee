#!/usr/bin/env python3
"""Writes resources/strings/1033.json from the English table compiled into the program (src/strings/english_table.cpp).

With --check it writes nothing and exits non-zero when the JSON table no longer matches the compiled one.
"""
import pathlib
import re
import sys

from string_tables import ENGLISH, LANGUAGES, STRINGS_DIR, dump_table

SOURCE = pathlib.Path(__file__).resolve().parent.parent / "src" / "strings" / "english_table.cpp"
CACHE_SOURCE = SOURCE.parent / "string_cache.cpp"
ENTRY = re.compile(r'\{(\d+), "((?:[^"\\]|\\.)*)"\},')
ESCAPES = {'"': '"', "\\": "\\", "n": "\n", "t": "\t", "'": "'"}


def unescape(literal):
    def replace(match):
        if match.group(1) not in ESCAPES:
            raise ValueError(f"unsupported escape \\{match.group(1)} in {literal!r}")
        return ESCAPES[match.group(1)]
    return re.sub(r"\\(.)", replace, literal)


def english_table(source_text):
    # Only the table function: the cached id list below it holds bare numbers, never {id, "text"} pairs.
    body = source_text.split("EnglishStringTable()", 1)[1].split("return table;", 1)[0]
    strings = {}
    for match in ENTRY.finditer(body):
        key = int(match.group(1))
        if key in strings:
            raise ValueError(f"id {key} appears twice")
        strings[key] = unescape(match.group(2))
    # Every line of the table that looks like an entry must have been read.
    if len(re.findall(r"^\s*\{\s*\d", body, re.MULTILINE)) != len(strings):
        raise ValueError("an entry of the table could not be read")
    return strings


def cached_ids(source_text):
    """The ids of the string cache, in load order, as CachedStringIds() lists them."""
    body = source_text.split("CachedStringIds()", 1)[1].split("};", 1)[0]
    return [int(number) for number in re.findall(r"\b\d+\b", body.split("{", 1)[1])]


def program_cached_ids():
    return cached_ids(CACHE_SOURCE.read_text(encoding="utf-8"))


def current_table():
    """1033.json as the compiled table makes it."""
    return dump_table(ENGLISH, LANGUAGES[ENGLISH], english_table(SOURCE.read_text(encoding="utf-8")))


def is_current():
    target = STRINGS_DIR / "1033.json"
    return target.exists() and target.read_bytes() == current_table()


def main(arguments):
    if "--check" in arguments:
        if is_current():
            return 0
        print(f"{STRINGS_DIR / '1033.json'} differs from {SOURCE}; run {pathlib.Path(__file__).name}", file=sys.stderr)
        return 1
    (STRINGS_DIR / "1033.json").write_bytes(current_table())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
