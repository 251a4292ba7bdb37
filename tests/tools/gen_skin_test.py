#!/usr/bin/env python3
"""tools/gen_skin.py against the committed skin: everything the generator writes must equal the
committed file byte for byte, or a run of the generator would silently undo hand edits.
Run: python3 tests/tools/gen_skin_test.py [-v]"""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPO = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
GENERATOR = os.path.join(REPO, "tools", "gen_skin.py")
SKIN = os.path.join(REPO, "skin")
sys.dont_write_bytecode = True  # no __pycache__ left in tools/
sys.path.insert(0, os.path.dirname(GENERATOR))
import gen_skin  # noqa: E402


def first_difference(rel, generated, committed):
    """None when the two byte strings are equal, otherwise a message naming the first line that
    differs (1-based) with both versions of it."""
    if generated == committed:
        return None
    gen_lines = generated.splitlines(keepends=True)
    com_lines = committed.splitlines(keepends=True)
    for n, (g, c) in enumerate(zip(gen_lines, com_lines), start=1):
        if g != c:
            break
    else:
        n = min(len(gen_lines), len(com_lines)) + 1
        g = gen_lines[n - 1] if n <= len(gen_lines) else b"(end of file)"
        c = com_lines[n - 1] if n <= len(com_lines) else b"(end of file)"
    return (f"skin/{rel}:{n}: the generator writes a different line\n"
            f"  generated: {g.decode('utf-8', 'replace')!r}\n"
            f"  committed: {c.decode('utf-8', 'replace')!r}")


def compare_tree(out, skin):
    """Compares every file below out with the same path below skin; returns the problems found and
    the relative paths compared."""
    problems, compared = [], []
    for folder, _, files in os.walk(out):
        for name in sorted(files):
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, out).replace(os.sep, "/")
            compared.append(rel)
            committed_path = os.path.join(skin, rel)
            if not os.path.isfile(committed_path):
                problems.append(f"skin/{rel}: written by the generator but not committed")
                continue
            with open(path, "rb") as f:
                generated = f.read()
            with open(committed_path, "rb") as f:
                committed = f.read()
            diff = first_difference(rel, generated, committed)
            if diff:
                problems.append(diff)
    return problems, sorted(compared)


class GeneratorMatchesCommittedSkin(unittest.TestCase):
    def test_every_generated_file_equals_the_committed_one(self):
        with tempfile.TemporaryDirectory() as out:
            run = subprocess.run([sys.executable, GENERATOR, "--out", out], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            problems, compared = compare_tree(out, SKIN)
        # A generator that ignored --out would write into skin/ and leave nothing here to compare.
        self.assertIn("xml/main.ui", compared)
        self.assertIn("xml/res.xml", compared)
        if problems:
            self.fail("\n" + "\n".join(problems) +
                      "\nPort the hand edit into tools/gen_skin.py, or move the file to its HAND_EDITED list.")

    def test_hand_edited_files_are_left_alone(self):
        # The language files and the hand-kept layouts are sources: the generator must not write
        # them, or its next run would throw their edits away.
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, "--out", out], check=True, capture_output=True)
            _, compared = compare_tree(out, SKIN)
        for rel in ("lan/lan_en.xml", "lan/lan_cn.xml") + gen_skin.HAND_EDITED:
            with self.subTest(rel=rel):
                self.assertTrue(os.path.isfile(os.path.join(SKIN, rel)))
                self.assertNotIn(rel, compared)


class DifferenceReport(unittest.TestCase):
    """The comparison itself: a check that let a difference through would guard nothing."""

    def test_names_the_first_differing_line(self):
        base = b'<a>\n  <b name="x"/>\n  <c/>\n</a>\n'
        cases = [
            # (what, generated, committed, line named, generated side, committed side)
            ("changed line", base.replace(b'"x"', b'"y"'), base, 2, '<b name="y"/>', '<b name="x"/>'),
            ("line only committed", base[:-5], base, 4, "(end of file)", "</a>"),
            ("line only generated", base + b"<d/>\n", base, 5, "<d/>", "(end of file)"),
            ("final newline missing", base[:-1], base, 4, "'</a>'", "'</a>\\n'"),
            ("line endings", base.replace(b"\n", b"\r\n"), base, 1, "\\r\\n", "<a>\\n"),
        ]
        for what, generated, committed, line, gen_part, com_part in cases:
            with self.subTest(what):
                msg = first_difference("xml/t.ui", generated, committed)
                self.assertIsNotNone(msg)
                head, gen_line, com_line = msg.splitlines()
                self.assertEqual(head, f"skin/xml/t.ui:{line}: the generator writes a different line")
                self.assertIn(gen_part, gen_line)
                self.assertIn(com_part, com_line)
        self.assertIsNone(first_difference("xml/t.ui", base, base))

    def test_a_tampered_copy_of_the_skin_fails(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, skin = os.path.join(tmp, "out"), os.path.join(tmp, "skin")
            subprocess.run([sys.executable, GENERATOR, "--out", out], check=True, capture_output=True)
            shutil.copytree(os.path.join(SKIN, "xml"), os.path.join(skin, "xml"))
            os.remove(os.path.join(skin, "xml", "msg.ui"))
            with open(os.path.join(skin, "xml", "main.ui"), "rb") as f:
                lines = f.read().splitlines(keepends=True)
            lines[9] = lines[9].replace(b"<number>", b"<number>1")
            with open(os.path.join(skin, "xml", "main.ui"), "wb") as f:
                f.write(b"".join(lines))
            problems, _ = compare_tree(out, skin)
        self.assertEqual(len(problems), 2, problems)
        self.assertTrue(problems[0].startswith("skin/xml/main.ui:10: "), problems[0])
        self.assertEqual(problems[1], "skin/xml/msg.ui: written by the generator but not committed")


if __name__ == "__main__":
    unittest.main()
