#!/usr/bin/env python3
"""Writes the licence texts resources/licences/Eula_Orvo_<locale>.rtf from their UTF-8 sources in
resources/licences/text/Eula_Orvo_<locale>.txt.

A source holds the title on its first line, then blocks separated by blank lines: a block whose first line starts
with a section number ("1. ") is a bold heading followed by its paragraphs, any other block is paragraphs, one per
line. The RTF is pure ASCII: every other character is written as \\uN? (N signed 16-bit, "?" for readers without
Unicode), so the files survive any code page.

With --check it writes nothing; it exits 1 when an RTF differs from its source, breaks the rules above, or does not
read back to the source's text through unrtf (Debian's unrtf, `unrtf --html`).
"""
import html.parser
import pathlib
import re
import shutil
import subprocess
import sys

from data_checks import report

LICENCES_DIR = pathlib.Path(__file__).resolve().parent.parent / "resources" / "licences"
SOURCES_DIR = LICENCES_DIR / "text"

# Locale -> (font, RTF character set). The fonts are those the licence view has on Debian (fonts-open-sans,
# fonts-noto-cjk); the character set tells a reader which script the font is picked for.
LOCALES = {
    "en-US": ("Open Sans", 0), "de-DE": ("Open Sans", 0), "es-ES": ("Open Sans", 0), "fr-FR": ("Open Sans", 0),
    "it-IT": ("Open Sans", 0), "nl-NL": ("Open Sans", 0), "sv-SE": ("Open Sans", 0), "pt-BR": ("Open Sans", 0),
    "pl-PL": ("Open Sans", 238), "ru-RU": ("Open Sans", 204), "ja-JP": ("Noto Sans CJK JP", 128),
    "ko-KR": ("Noto Sans CJK KR", 129), "zh-CN": ("Noto Sans CJK SC", 134), "zh-TW": ("Noto Sans CJK TC", 136),
}
SECTIONS = 8
ADDRESSES = ("https://www.orvo-suite.example/privacy", "https://www.orvo-suite.example/support")
HEADING = re.compile(r"^(\d+)\. ")
LINE_WIDTH = 100


def parse(source):
    """(title, [(heading or None, [paragraph, ...]), ...]) of a source text."""
    lines = source.split("\n")
    title = lines[0].strip()
    blocks = []
    for block in re.split(r"\n\s*\n", "\n".join(lines[1:]).strip()):
        rows = [row.strip() for row in block.split("\n") if row.strip()]
        if rows and HEADING.match(rows[0]):
            blocks.append((rows[0], rows[1:]))
        elif rows:
            blocks.append((None, rows))
    return title, blocks


def escapes(code):
    if code > 0xFFFF:
        high, low = divmod(code - 0x10000, 0x400)
        return escapes(0xD800 + high) + escapes(0xDC00 + low)
    return [f"\\u{code if code < 0x8000 else code - 0x10000}?"]


def rtf_tokens(text):
    """The text as RTF, one token per character. A run of escapes is put in a group of its own: some readers
    (unrtf 0.21) skip the whole word after "\\uN?" rather than the one fallback character."""
    tokens, run = [], []

    def close_run():
        if run:
            run[0] = "{" + run[0]
            run[-1] += "}"
            tokens.extend(run)
            run.clear()

    for char in text:
        if 0x20 <= ord(char) < 0x7F:
            close_run()
            tokens.append("\\" + char if char in "\\{}" else char)
        else:
            run.extend(escapes(ord(char)))
    close_run()
    return tokens


def rtf_paragraph(prefix, text):
    """One paragraph, wrapped where a reader ignores the line break: after a blank or after a \\uN? escape."""
    lines, line = [], prefix
    for token in rtf_tokens(text):
        line += token
        if len(line) >= LINE_WIDTH and (token == " " or "\\u" in token):
            lines.append(line)
            line = ""
    lines.append(line + ("}" if prefix.startswith("{") else "") + "\\par")
    return "\n".join(lines)


def render(locale, source):
    font, charset = LOCALES[locale]
    title, blocks = parse(source)
    out = ["{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1",
           f"{{\\fonttbl{{\\f0\\fswiss\\fcharset{charset} {font};}}}}",
           "\\viewkind4\\pard\\sa160\\f0\\fs20",
           rtf_paragraph("{\\b\\fs28 ", title)]
    for heading, paragraphs in blocks:
        if heading:
            out.append(rtf_paragraph("{\\b ", heading))
        out += [rtf_paragraph("", paragraph) for paragraph in paragraphs]
    out.append("}")
    return ("\n".join(out) + "\n").encode("ascii")


class _HtmlText(html.parser.HTMLParser):
    """The body text of unrtf's HTML, and the runs of it set in bold."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.text, self.bold = [], []
        self._in_body, self._bold_depth, self._last_bold = False, 0, False

    def handle_starttag(self, tag, attrs):
        self._in_body |= tag == "body"
        self._bold_depth += tag == "b"

    def handle_endtag(self, tag):
        self._bold_depth -= tag == "b"

    def handle_data(self, data):
        if not self._in_body:
            return
        self.text.append(data)
        bold = self._bold_depth > 0
        if bold and self._last_bold:
            self.bold[-1] += data
        elif bold:
            self.bold.append(data)
        self._last_bold = bold


def words(text):
    return " ".join(text.split())


def check_source(name, source):
    title, blocks = parse(source)
    problems = []
    numbers = [int(HEADING.match(heading).group(1)) for heading, _ in blocks if heading]
    if numbers != list(range(1, SECTIONS + 1)):
        problems.append(f"{name}: sections numbered {numbers}, expected 1 to {SECTIONS}")
    for address in ADDRESSES:
        if address not in source:
            problems.append(f"{name}: does not give {address}")
    if not title:
        problems.append(f"{name}: has no title")
    return problems


def check_rtf(name, data):
    problems = []
    if any(byte >= 0x80 for byte in data):
        problems.append(f"{name}: not pure ASCII")
    text = data.decode("ascii", errors="replace")
    if not text.startswith("{\\rtf1\\ansi\\ansicpg1252") or "{\\fonttbl" not in text:
        problems.append(f"{name}: does not start with an RTF 1 header for code page 1252 and a font table")
    depth = 0
    for match in re.finditer(r"\\[\\{}]|[{}]", text):
        depth += {"{": 1, "}": -1}.get(match.group(), 0)
        if depth < 0:
            break
    if depth != 0:
        problems.append(f"{name}: groups do not balance")
    for match in re.finditer(r"\\u(-?\d+)(.?)", text):
        if not -32768 <= int(match.group(1)) <= 32767 or match.group(2) != "?":
            problems.append(f"{name}: \\u{match.group(1)} is not a signed 16-bit escape followed by '?'")
            break
    return problems


def check_unrtf(name, path, source):
    result = subprocess.run(["unrtf", "--html", str(path)], capture_output=True, check=False)
    if result.returncode != 0:
        return [f"{name}: unrtf failed: {result.stderr.decode(errors='replace').strip()}"]
    parser = _HtmlText()
    parser.feed(result.stdout.decode("utf-8"))
    title, blocks = parse(source)
    expected = words(" ".join([title] + [" ".join(([h] if h else []) + p) for h, p in blocks]))
    problems = []
    if words("".join(parser.text)) != expected:
        problems.append(f"{name}: unrtf reads a different text than the source holds")
    bold = [words(text) for text in parser.bold if words(text)]
    if bold != [title] + [heading for heading, _ in blocks if heading]:
        problems.append(f"{name}: unrtf finds the bold texts {bold}, expected the title and the headings")
    return problems


def check(folder=LICENCES_DIR):
    folder = pathlib.Path(folder)
    problems = []
    if shutil.which("unrtf") is None:
        problems.append("unrtf is not installed (scripts/setup.sh installs it)")
    present = {path.stem.removeprefix("Eula_Orvo_") for path in folder.glob("Eula_Orvo_*.rtf")}
    for extra in sorted(present - set(LOCALES)):
        problems.append(f"Eula_Orvo_{extra}.rtf: not a licence locale")
    for locale in LOCALES:
        name = f"Eula_Orvo_{locale}.rtf"
        source_path, rtf_path = folder / "text" / f"Eula_Orvo_{locale}.txt", folder / name
        if not source_path.exists() or not rtf_path.exists():
            problems.append(f"{name}: the RTF or its source is missing")
            continue
        source, data = source_path.read_text(encoding="utf-8"), rtf_path.read_bytes()
        problems += check_source(source_path.name, source)
        problems += check_rtf(name, data)
        if data != render(locale, source):
            problems.append(f"{name}: differs from its source; run {pathlib.Path(__file__).name}")
        elif shutil.which("unrtf"):
            problems += check_unrtf(name, rtf_path, source)
    return problems


def main(arguments):
    if "--check" in arguments:
        return report(check(), "the licence texts", f"{len(LOCALES)} licence texts agree with their sources")
    for locale in LOCALES:
        source = SOURCES_DIR / f"Eula_Orvo_{locale}.txt"
        if source.exists():
            (LICENCES_DIR / f"Eula_Orvo_{locale}.rtf").write_bytes(render(locale, source.read_text(encoding="utf-8")))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
