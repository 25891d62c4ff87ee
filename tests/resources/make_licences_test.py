"""The licence texts: how a source becomes RTF, and the check that each RTF matches its source and reads back
through unrtf to the same text."""
import pathlib
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))

import make_licences  # noqa: E402

SOURCE = """Licence

1. One
Caf\u00e9 \u201cquoted\u201d {braces} back\\slash 2\u00a0GB

2. Two
\ud55c\uad6d\uc5b4 text
"""


class RenderTest(unittest.TestCase):
    def test_characters_are_written_as_grouped_signed_escapes(self):
        cases = [
            ("Caf\u00e9", "Caf{\\u233?}"),
            ("\u201cquoted\u201d", "{\\u8220?}quoted{\\u8221?}"),
            ("\ud55c\uad6d", "{\\u-10916?\\u-21139?}"),
            ("\U0001F600", "{\\u-10179?\\u-8704?}"),
            ("{a}\\b", "\\{a\\}\\\\b"),
        ]
        for text, rtf in cases:
            with self.subTest(text):
                self.assertEqual("".join(make_licences.rtf_tokens(text)), rtf)

    def test_a_rendered_text_is_ascii_with_bold_title_and_headings(self):
        rtf = make_licences.render("ko-KR", SOURCE).decode("ascii")
        self.assertTrue(rtf.startswith("{\\rtf1\\ansi\\ansicpg1252"))
        self.assertIn("{\\fonttbl{\\f0\\fswiss\\fcharset129 Noto Sans CJK KR;}}", rtf)
        self.assertIn("{\\b\\fs28 Licence}\\par", rtf)
        self.assertIn("{\\b 2. Two}\\par", rtf)
        self.assertEqual(make_licences.check_rtf("x.rtf", rtf.encode()), [])

    def test_long_paragraphs_wrap_only_where_readers_ignore_the_break(self):
        text = ("word " * 40) + "\u00e4" * 60
        lines = make_licences.rtf_paragraph("", text).split("\n")
        self.assertGreater(len(lines), 3)
        for line in lines[:-1]:
            self.assertTrue(line.endswith(" ") or line.endswith("?") or line.endswith("?}"), line)


class UnrtfTest(unittest.TestCase):
    def write(self, data):
        folder = pathlib.Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, folder)
        path = folder / "t.rtf"
        path.write_bytes(data)
        return path

    def test_the_rendered_text_reads_back_whole(self):
        path = self.write(make_licences.render("ko-KR", SOURCE))
        self.assertEqual(make_licences.check_unrtf("t.rtf", path, SOURCE), [])

    def test_text_lost_after_an_ungrouped_escape_is_found(self):
        rtf = make_licences.render("en-US", SOURCE).replace(b"{\\u8220?}quoted", b"\\u8220?quoted")
        problems = make_licences.check_unrtf("t.rtf", self.write(rtf), SOURCE)
        self.assertIn("t.rtf: unrtf reads a different text than the source holds", problems)

    def test_a_heading_not_in_bold_is_found(self):
        rtf = make_licences.render("en-US", SOURCE).replace(b"{\\b 2. Two}", b"{2. Two}")
        problems = make_licences.check_unrtf("t.rtf", self.write(rtf), SOURCE)
        self.assertTrue(any("bold texts" in problem for problem in problems), problems)


class CheckTest(unittest.TestCase):
    def copy_of_the_licences(self):
        folder = pathlib.Path(tempfile.mkdtemp()) / "licences"
        self.addCleanup(shutil.rmtree, folder.parent)
        shutil.copytree(make_licences.LICENCES_DIR, folder)
        return folder

    def test_the_delivered_licences_pass(self):
        self.assertEqual(make_licences.check(self.copy_of_the_licences()), [])

    def test_each_fault_is_named(self):
        def edit_source(locale, old, new):
            def apply(folder):
                source = folder / "text" / f"Eula_Orvo_{locale}.txt"
                text = source.read_text(encoding="utf-8").replace(old, new)
                source.write_text(text, encoding="utf-8")
                (folder / f"Eula_Orvo_{locale}.rtf").write_bytes(make_licences.render(locale, text))
            return apply

        def edit_rtf(locale, old, new):
            def apply(folder):
                rtf = folder / f"Eula_Orvo_{locale}.rtf"
                rtf.write_bytes(rtf.read_bytes().replace(old, new, 1))
            return apply

        faults = [
            ("an RTF edited by hand", edit_rtf("de-DE", b"Kontakt", b"Kontakte"),
             "Eula_Orvo_de-DE.rtf: differs from its source"),
            ("a raw byte", edit_rtf("fr-FR", b"Contrat", "Contrát".encode("cp1252")),
             "Eula_Orvo_fr-FR.rtf: not pure ASCII"),
            ("an escape without its fallback", edit_rtf("ja-JP", b"?", b""),
             "Eula_Orvo_ja-JP.rtf: \\u"),
            ("an unbalanced group", edit_rtf("it-IT", b"{\\b 1.", b"{{\\b 1."),
             "Eula_Orvo_it-IT.rtf: groups do not balance"),
            ("a section dropped", edit_source("pl-PL", "8. Kontakt", "Kontakt"),
             "Eula_Orvo_pl-PL.txt: sections numbered [1, 2, 3, 4, 5, 6, 7]"),
            ("an address dropped", edit_source("zh-CN", "https://www.orvo-suite.example/privacy", "privacy"),
             "Eula_Orvo_zh-CN.txt: does not give https://www.orvo-suite.example/privacy"),
            ("a missing licence", lambda folder: (folder / "Eula_Orvo_sv-SE.rtf").unlink(),
             "Eula_Orvo_sv-SE.rtf: the RTF or its source is missing"),
            ("a licence of no listed locale", lambda folder: shutil.copy(
                folder / "Eula_Orvo_en-US.rtf", folder / "Eula_Orvo_da-DK.rtf"),
             "Eula_Orvo_da-DK.rtf: not a licence locale"),
        ]
        for name, fault, expected in faults:
            with self.subTest(name):
                folder = self.copy_of_the_licences()
                fault(folder)
                problems = make_licences.check(folder)
                self.assertTrue(any(problem.startswith(expected) for problem in problems), problems)


if __name__ == "__main__":
    unittest.main()
