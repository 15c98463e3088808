#!/usr/bin/env python3
"""The engine speaks no front end's language: no string literal in src/bank or src/sound
(their tests aside) names a program, a command of drevbank's or drevmark's, or an option.
The front ends word the engine's problems in their messages files; the engine gives the
facts. The only literals that name a program are the names and first lines of the files the
tools keep in a game folder, which are byte formats and stay as they are written.

Usage: engine_words_test.py SRC_FOLDER   (exit code 1 and a line per literal that breaks it)
"""
import pathlib
import re
import sys

# Names and heads of the folder's own files: their bytes, not words.
FILE_FORMATS = {
    "drevbank.history",
    "drevbank.lock",
    "drevbank.intent",
    "drevbank history state",
    "drevbank change of two files",
    "drevbank writer",
    "drevbank-mod.txt",  # the manifest at a mod package's root
    "drevbank.labels",
    "drevbank labels 1",
}

FORBIDDEN = [
    ("a program", re.compile(r"\bdrev(bank|mark)\b", re.I)),
    ("an option", re.compile(r"(?<![\w-])--[a-z]")),
    ("a switch of drevmark's", re.compile(r"(?<![\w-])-(add|ren|pbp|rink)\b")),
    # The commands that are no operation of the engine's own (the engine undoes, compacts,
    # deletes and replaces; it does not list, play or export), and advice to run a command.
    ("a command", re.compile(
        r"\b(list|info|export|exported|verify|encode|apply|serve|help)\b"
        r"|(?<![\w-])play(?![\w-])"
        r"|\bhistory drop\b|\bundo again\b|\bcompact it\b|\bdelete sounds\b|\brun again\b"
        r"|\breplace it, or delete it\b")),
]

LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def code_without_comments(text):
    """The text with comments and preprocessor lines blanked, strings kept."""
    out = []
    i = 0
    while i < len(text):
        if text.startswith("//", i):
            while i < len(text) and text[i] != "\n":
                i += 1
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = len(text) if end < 0 else end + 2
        elif text[i] == '"':
            match = LITERAL.match(text, i)
            if not match:
                out.append(text[i])
                i += 1
                continue
            out.append(match.group(0))
            i = match.end()
        elif text[i] == "'":
            end = i + 1
            while end < len(text) and text[end] != "'":
                end += 2 if text[end] == "\\" else 1
            out.append(" ")
            i = end + 1
        else:
            out.append(text[i])
            i += 1
    lines = ["" if line.lstrip().startswith("#") else line for line in "".join(out).split("\n")]
    return "\n".join(lines)


def literals(code):
    """Each string literal, adjacent ones joined as the compiler joins them."""
    joined = re.sub(r'"\s*\n?\s*"', "", code)
    return [m.group(1) for m in LITERAL.finditer(joined)]


def main():
    src = pathlib.Path(sys.argv[1])
    broken = []
    for folder in ("bank", "sound", "edit"):
        for path in sorted((src / folder).glob("*")):
            if path.suffix not in (".h", ".cpp") or path.stem.endswith("_test"):
                continue
            for text in literals(code_without_comments(path.read_text(encoding="utf-8"))):
                if text in FILE_FORMATS:
                    continue
                for what, pattern in FORBIDDEN:
                    if pattern.search(text):
                        broken.append(f"{path.relative_to(src)}: names {what}: \"{text}\"")
    for line in broken:
        print(line)
    if broken:
        print(f"{len(broken)} literal(s) of the engine speak a front end's words")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
