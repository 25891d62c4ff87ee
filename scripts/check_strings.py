#!/usr/bin/env python3
"""Checks the string tables in resources/strings (or the folder given) against the English table 1033.json.

Every table must hold the English ids and no others, keep each text's placeholders, markup, footnote marks and
edge blanks, leave empty what English leaves empty, and be laid out as string_tables.dump_table writes it.
Prints one line per problem and exits 1 when there is any.
"""
import collections
import json
import pathlib
import re
import sys
import unicodedata

import extract_english_strings
from data_checks import report
from string_tables import ENGLISH, LANGUAGES, STRINGS_DIR, dump_table

PLACEHOLDER = re.compile(r"\[[^\[\]]*\]")
MARKUP = re.compile(r"</?[A-Za-z][^<>]*>")
PRODUCT_NAMES = ("OrvoInstaller", "Orvo Installer", "Orvo Start", "Orvo")
# The suite's products and its edition keep their names in every language: the products as the shortcut
# table of src/system/shortcuts.cpp names them, the edition as the carousel's first title (226) names it.
SUITE_NAMES = ("Orvo Suite Free Edition", "Orvo Video Converter", "Orvo Video", "Orvo Photo Collage", "Orvo Photo",
               "Orvo Audio Recorder", "Orvo Audio", "Orvo Screen Recorder", "Orvo Slideshow Maker",
               "Orvo Media Player", "Orvo Disc Burner", "Orvo Movie Maker", "Orvo Podcast Studio", "Orvo Backup",
               "Orvo Cloud Sync", "Orvo Showcase", "Orvo Bench", "Orvo USB Copy")
# The rows that describe the suite's products and editions (data the program carries): English must have
# them all, and with them every table.
DATA_ROWS = (159, *range(226, 250), *range(329, 345), 372, 378, 379, 386)
# The three-step guide keeps its numbers.
STEP_NUMBERS = {244: "1", 246: "2", 248: "3"}
LANGUAGE_NAME_IDS = range(258, 281)

# Button labels, in display columns (East Asian wide characters count two). The Retry label also carries
# its countdown, " (30s)".
BUTTON_COLUMNS = 24
BUTTON_IDS = (133, 134, 141, 142, 146, 149, 222, 223, 255, 256, 257, 357, 362)
BUTTON_SUFFIX = {255: " (30s)"}
# Texts that name another text, as the hint names the settings button.
QUOTED_TEXTS = {363: 362}


def columns(text):
    width = 0
    for char in text:
        if unicodedata.combining(char) or unicodedata.category(char) == "Mn":
            continue
        width += 2 if unicodedata.east_asian_width(char) in ("W", "F") else 1
    return width


def edge_blanks(text):
    stripped = text.strip()
    if not stripped:
        return (text, "")
    start = text.index(stripped)
    return (text[:start], text[start + len(stripped):])


def read_table(path, problems):
    """The table's language, name and strings (int id -> text), or None when the file cannot be read."""
    data = path.read_bytes()
    if data.startswith(b"\xef\xbb\xbf"):
        problems.append(f"{path.name}: starts with a byte-order mark")
        data = data[3:]
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        problems.append(f"{path.name}: not valid UTF-8 ({error})")
        return None

    def no_repeats(pairs):
        keys = [key for key, _ in pairs]
        for key, count in collections.Counter(keys).items():
            if count > 1:
                raise ValueError(f"key {key!r} appears {count} times")
        return dict(pairs)

    try:
        table = json.loads(text, object_pairs_hook=no_repeats)
    except ValueError as error:
        problems.append(f"{path.name}: not a valid table ({error})")
        return None
    if not isinstance(table, dict) or set(table) != {"language", "name", "strings"}:
        problems.append(f'{path.name}: must be an object with exactly "language", "name" and "strings"')
        return None
    strings = table["strings"]
    if not isinstance(strings, dict) or not all(key.isdigit() and isinstance(value, str)
                                                for key, value in strings.items()):
        problems.append(f'{path.name}: "strings" must map decimal ids to texts')
        return None
    strings = {int(key): value for key, value in strings.items()}
    if data != dump_table(table["language"], table["name"], strings):
        problems.append(f"{path.name}: layout differs from the house layout "
                        "(two-space indent, ids ascending, one entry per line, text unescaped)")
    return table["language"], table["name"], strings


def compare_text(where, english, text):
    problems = []
    if not english:
        if text:
            problems.append(f"{where}: has a text where English has none")
        return problems
    if not text:
        return [f"{where}: empty, English has a text"]
    if collections.Counter(PLACEHOLDER.findall(text)) != collections.Counter(PLACEHOLDER.findall(english)):
        problems.append(f"{where}: placeholders {sorted(PLACEHOLDER.findall(text))}, "
                        f"English has {sorted(PLACEHOLDER.findall(english))}")
    if MARKUP.findall(text) != MARKUP.findall(english):
        problems.append(f"{where}: markup {MARKUP.findall(text)}, English has {MARKUP.findall(english)}")
    if text.count("*") != english.count("*"):
        problems.append(f"{where}: {text.count('*')} footnote marks '*', English has {english.count('*')}")
    if edge_blanks(text) != edge_blanks(english):
        problems.append(f"{where}: leading/trailing blanks {edge_blanks(text)!r}, English has {edge_blanks(english)!r}")
    for name in PRODUCT_NAMES:
        if name in english and name not in text:
            problems.append(f'{where}: the product name "{name}" is missing')
            break
    for name in SUITE_NAMES:
        if name in english and name not in text:
            problems.append(f'{where}: the product name "{name}" is missing')
    if any(unicodedata.category(char) == "Cc" for char in text):
        problems.append(f"{where}: holds a control character")
    return problems


def check_table(path, language, name, strings, english):
    problems = []
    if language != int(path.stem):
        problems.append(f"{path.name}: language {language} does not match the file name")
    if name != LANGUAGES.get(int(path.stem)):
        problems.append(f'{path.name}: name "{name}", expected "{LANGUAGES.get(int(path.stem))}"')
    for key in sorted(set(english) - set(strings)):
        problems.append(f"{path.name}: id {key} is missing")
    for key in sorted(set(strings) - set(english)):
        problems.append(f"{path.name}: id {key} is not in the English table")
    for key in sorted(set(strings) & set(english)):
        problems += compare_text(f"{path.name}: id {key}", english[key], strings[key])
    for key in BUTTON_IDS:
        label = strings.get(key, "") + BUTTON_SUFFIX.get(key, "")
        if columns(label) > BUTTON_COLUMNS:
            problems.append(f'{path.name}: id {key}: button label "{label}" is wider than {BUTTON_COLUMNS} columns')
    for key, number in STEP_NUMBERS.items():
        if strings.get(key) and number not in strings[key]:
            problems.append(f"{path.name}: id {key}: the step number {number} is missing")
    for key, quoted in QUOTED_TEXTS.items():
        if strings.get(quoted) and strings.get(quoted) not in strings.get(key, ""):
            problems.append(f'{path.name}: id {key} should name "{strings[quoted]}" (id {quoted}) as it reads')
    names = [strings[key] for key in LANGUAGE_NAME_IDS if strings.get(key)]
    for repeated in sorted(text for text, count in collections.Counter(names).items() if count > 1):
        problems.append(f'{path.name}: the language name "{repeated}" appears more than once')
    return problems


def check_tables(directory):
    """Every problem found in the tables of the directory, one line each."""
    directory = pathlib.Path(directory)
    problems = []
    files = {int(path.stem): path for path in directory.glob("*.json") if path.stem.isdigit()}
    for path in sorted(directory.glob("*.json")):
        if not path.stem.isdigit() or int(path.stem) not in LANGUAGES:
            problems.append(f"{path.name}: not a stored language")
    for language in sorted(set(LANGUAGES) - set(files)):
        problems.append(f"{language}.json ({LANGUAGES[language]}): missing")
    if ENGLISH not in files:
        return problems
    english = read_table(files[ENGLISH], problems)
    if english is None:
        return problems
    # A cached id without an English text is empty in every language.
    for key in sorted(set(extract_english_strings.program_cached_ids()) | set(DATA_ROWS)):
        if not english[2].get(key):
            problems.append(f"1033.json: id {key} has no English text")
    for language in sorted(set(files) & set(LANGUAGES)):
        table = read_table(files[language], problems)
        if table is not None:
            problems += check_table(files[language], *table, english[2])
    return problems


def main():
    directory = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else STRINGS_DIR
    problems = check_tables(directory)
    if directory.resolve() == STRINGS_DIR:
        # While the program still compiles the English table in, the two must agree.
        if not extract_english_strings.is_current():
            problems.append("1033.json: differs from the English table compiled into the program; "
                            "run scripts/extract_english_strings.py")
    return report(problems, f"the string tables of {directory}",
                  f"{len(LANGUAGES)} string tables in {directory} agree with the English table")


if __name__ == "__main__":
    sys.exit(main())
