"""The string table checker: it passes the delivered tables and names each kind of fault in a broken copy."""
import json
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))

import check_strings  # noqa: E402
import extract_english_strings  # noqa: E402
from string_tables import STRINGS_DIR, dump_table  # noqa: E402


def edit(language, change):
    """A fault made through the house layout, so that only the texts are wrong."""
    def apply(folder):
        path = folder / f"{language}.json"
        table = json.loads(path.read_text(encoding="utf-8"))
        strings = {int(key): text for key, text in table["strings"].items()}
        change(strings, table)
        path.write_bytes(dump_table(table["language"], table["name"], strings))
    return apply


def raw(language, change):
    """A fault in the file's bytes."""
    def apply(folder):
        path = folder / f"{language}.json"
        path.write_bytes(change(path.read_bytes()))
    return apply


def set_text(key, text):
    return lambda strings, table: strings.__setitem__(key, text)


def replace_in(key, old, new):
    return lambda strings, table: strings.__setitem__(key, strings[key].replace(old, new))


FAULTS = [
    ("a missing id", edit(1031, lambda s, t: s.pop(133)),
     "1031.json: id 133 is missing"),
    ("an id English lacks", edit(1031, set_text(9999, "Extra")),
     "1031.json: id 9999 is not in the English table"),
    ("a renamed placeholder", edit(1031, replace_in(137, "[PRODUCTNAME]", "[PRODUKTNAME]")),
     "1031.json: id 137: placeholders"),
    ("a repeated placeholder", edit(1041, replace_in(321, "このアプリケーション", "[AppName]")),
     "1041.json: id 321: placeholders"),
    ("a lost link", edit(1036, replace_in(355, "<a>cliquez ici</a>", "cliquez ici")),
     "1036.json: id 355: markup"),
    ("a lost footnote mark", edit(3082, replace_in(129, " *", "")),
     "3082.json: id 129: 0 footnote marks"),
    ("an emptied text", edit(1049, set_text(142, "")),
     "1049.json: id 142: empty, English has a text"),
    ("a text where English has none", edit(1033, set_text(315, "")),
     "1031.json: id 315: has a text where English has none"),
    ("a lost trailing blank", edit(1040, replace_in(346, "Orvo. ", "Orvo.")),
     "1040.json: id 346: leading/trailing blanks"),
    ("a lost leading blank", edit(2052, lambda s, t: s.__setitem__(370, s[370].lstrip())),
     "2052.json: id 370: leading/trailing blanks"),
    ("a changed product name", edit(1031, replace_in(1044, "Orvo Start", "Orvo-Start")),
     '1031.json: id 1044: the product name "Orvo Start"'),
    ("a suite product's name changed", edit(1031, replace_in(229, "Orvo Video", "Orvo-Video")),
     '1031.json: id 229: the product name "Orvo Video"'),
    ("the edition's name translated", edit(1049, set_text(226, "Orvo Suite Бесплатная версия")),
     '1049.json: id 226: the product name "Orvo Suite Free Edition"'),
    ("a step without its number", edit(1036, set_text(246, "Étape deux")),
     "1036.json: id 246: the step number 2 is missing"),
    ("a product row missing in English", edit(1033, lambda s, t: s.pop(386)),
     "1033.json: id 386 has no English text"),
    ("a line break in a text", edit(19, replace_in(150, ". ", ".\n")),
     "19.json: id 150: holds a control character"),
    ("a button label too wide", edit(1031, set_text(223, "Später erneut neu starten")),
     "1031.json: id 223: button label"),
    ("no room for the countdown", edit(1035, set_text(255, "Yritä uudelleen nyt")),
     "1035.json: id 255: button label"),
    ("a hint naming another button", edit(1031, set_text(362, "Setup-Optionen")),
     "1031.json: id 363 should name"),
    ("a repeated language name", edit(1045, set_text(259, "Chiński (tradycyjny)")),
     'language name "Chiński (tradycyjny)" appears'),
    ("a wrong language id", edit(1030, lambda s, t: t.__setitem__("language", 1044)),
     "1030.json: language 1044 does not match"),
    ("a wrong language name", edit(29, lambda s, t: t.__setitem__("name", "Svenska")),
     '29.json: name "Svenska"'),
    ("a byte-order mark", raw(1032, lambda data: b"\xef\xbb\xbf" + data),
     "1032.json: starts with a byte-order mark"),
    ("invalid UTF-8", raw(1038, lambda data: data.replace("ő".encode(), b"\xf5", 1)),
     "1038.json: not valid UTF-8"),
    ("a repeated key", raw(5, lambda data: data.replace(b'    "133":', b'    "132": "x",\n    "133":', 1)),
     "5.json: not a valid table (key '132' appears 2 times)"),
    ("escaped text", raw(1046, lambda data: data.replace("ç".encode(), b"\\u00e7", 1)),
     "1046.json: layout differs"),
    ("ids out of order", raw(1055, lambda data: data.replace(b'    "103": "OrvoInstaller",\n', b"", 1).replace(
        b'    "1048":', b'    "103": "OrvoInstaller",\n    "1048":', 1)),
     "1055.json: layout differs"),
    ("a missing table", lambda folder: (folder / "1054.json").unlink(),
     "1054.json (Thai): missing"),
    ("a table under a full Swedish id", lambda folder: shutil.copy(folder / "29.json", folder / "1053.json"),
     "1053.json: not a stored language"),
]


class CheckStringsTest(unittest.TestCase):
    def copy_of_the_tables(self):
        folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, folder)
        for path in STRINGS_DIR.glob("*.json"):
            shutil.copy(path, folder)
        return folder

    def test_the_delivered_tables_pass_and_placeholders_may_move(self):
        folder = self.copy_of_the_tables()
        self.assertEqual(check_strings.check_tables(folder), [])
        edit(1031, set_text(361, "Gesamt [TOTALSPACE] GB, davon frei [FREESPACE] GB"))(folder)
        self.assertEqual(check_strings.check_tables(folder), [])

    def test_each_fault_is_named(self):
        for name, fault, expected in FAULTS:
            with self.subTest(name):
                folder = self.copy_of_the_tables()
                fault(folder)
                problems = check_strings.check_tables(folder)
                self.assertTrue(any(expected in problem for problem in problems), "\n".join(problems))


class ExtractEnglishTest(unittest.TestCase):
    SOURCE = '''
const std::map<int, std::string>& EnglishStringTable() {
  static const std::map<int, std::string> table = {
      {7, "Say \\"hi\\" to C:\\\\Orvo "},
      {5, "Plain"},
  };
  return table;
}
const std::vector<int>& CachedStringIds() {
  static const std::vector<int> ids = {
      5, 7,
  };
}
'''

    def test_texts_are_read_exactly_and_only_from_the_table(self):
        self.assertEqual(extract_english_strings.english_table(self.SOURCE),
                         {7: 'Say "hi" to C:\\Orvo ', 5: "Plain"})

    def test_the_cached_ids_are_read_in_their_order(self):
        self.assertEqual(extract_english_strings.cached_ids(self.SOURCE), [5, 7])
        self.assertIn(159, extract_english_strings.program_cached_ids())

    def test_an_entry_it_cannot_read_is_an_error(self):
        for broken in ('{9, u8"wide"},', '{9, "tab\\x09"},', '{5, "again"},'):
            with self.subTest(broken), self.assertRaises(ValueError):
                extract_english_strings.english_table(self.SOURCE.replace('{5, "Plain"},', '{5, "Plain"},\n' + broken))


if __name__ == "__main__":
    unittest.main()
