"""Reading and writing the string tables in resources/strings (one JSON file per language)."""
import json
import pathlib

STRINGS_DIR = pathlib.Path(__file__).resolve().parent.parent / "resources" / "strings"

# The stored languages by id, with their English names. Czech, Dutch and Swedish are kept under their
# primary-language ids, which a lookup for 1029, 1043 or 1053 falls back to.
LANGUAGES = {
    1028: "Chinese (Traditional)", 2052: "Chinese (Simplified)", 5: "Czech", 1030: "Danish", 19: "Dutch",
    1033: "English (United States)", 1035: "Finnish", 1036: "French", 1031: "German", 1032: "Greek",
    1038: "Hungarian", 1040: "Italian", 1041: "Japanese", 1042: "Korean", 1044: "Norwegian", 1045: "Polish",
    2070: "Portuguese (Portugal)", 1046: "Portuguese (Brazil)", 1049: "Russian", 3082: "Spanish", 29: "Swedish",
    1054: "Thai", 1055: "Turkish",
}
ENGLISH = 1033


def dump_table(language, name, strings):
    """The one layout of a table file: ids ascending, one entry per line, UTF-8 text unescaped."""
    lines = ["{", f'  "language": {language},', f'  "name": {json.dumps(name, ensure_ascii=False)},',
             '  "strings": {']
    entries = [f"    {json.dumps(str(key))}: {json.dumps(strings[key], ensure_ascii=False)}"
               for key in sorted(strings)]
    lines.append(",\n".join(entries))
    lines += ["  }", "}"]
    return ("\n".join(lines) + "\n").encode("utf-8")
