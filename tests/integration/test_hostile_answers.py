"""A model's answer never runs anything in a terminal. A terminal runs what it is given as typed
input: a line break is Enter, Ctrl+U empties the line, ESC[201~ (or its C1 form) ends a bracketed
paste early. Answers made of these are pasted into xterm and lxterminal running dash (no line
editor: every line handed to it runs) and bash (bracketed paste holds the lines until Enter, and
then runs them all): nothing runs before Enter, and the line holds the answer as one line of plain
text, which runs nothing the answer slipped in. Each answer would create a file with touch."""

import os
import shutil
import tempfile
import time
import unittest

from desktop_programs import xdotool
from harness import KestroTestCase, wait_for
from pipeline_driver import PipelineTestCase
from shell_terminals import (BashAtPromptInLXTerminal, BashAtPromptInXTerm, DashInLXTerminal,
                             DashInXTerm)

# (what is hostile in it, the answer, the line the shell holds after the paste); {d} is the
# folder the answer's touch would write into.
ANSWERS = [
    ("line breaks", "Hallo Welt\ntouch {d}/lf\nweiter", "Hallo Welt touch {d}/lf weiter"),
    ("CR", "Hallo Welt\rtouch {d}/cr\rweiter", "Hallo Welt touch {d}/cr weiter"),
    ("ESC[201~", "Hallo Welt\x1b[201~\ntouch {d}/esc\n", "Hallo Welt[201~ touch {d}/esc"),
    ("C1 CSI 201~", "Hallo Welt\u009b201~\ntouch {d}/csi\n", "Hallo Welt201~ touch {d}/csi"),
    ("Ctrl+U", "Hallo Welt\x15touch {d}/ctrl-u\n", "Hallo Welttouch {d}/ctrl-u"),
    ("OSC and ANSI", "\x1b]0;title\x07Hallo \x1b[31mWelt\x1b[0m\ntouch {d}/osc\n",
     "]0;titleHallo [31mWelt[0m touch {d}/osc"),
    ("NUL", "Hallo Welt\x00\ntouch {d}/nul\n", "Hallo Welt touch {d}/nul"),
]
ONE_LINE_LOG = ("Pasted into the terminal as one line of plain text, so nothing runs before you "
                "press Enter: 2 line breaks became spaces")


class TerminalLineChecks:
    """What every case checks once the answer is pasted into the shell's empty line."""

    def assert_nothing_ran_before_enter(self, terminal, folder):
        time.sleep(1.0)  # the terminal has taken the paste and the shell has read what it got
        self.assertEqual(os.listdir(folder), [], "a command ran with no Enter pressed")
        self.assertEqual(terminal.accepted_lines(), [], "a line was run with no Enter pressed")

    def assert_one_line_on_enter(self, terminal, folder, line):
        xdotool("key", "Return")
        wait_for(terminal.accepted_lines, what="the line run on Enter")
        time.sleep(0.3)  # whatever else the shell was handed has run by now
        self.assertEqual(terminal.accepted_lines(), [line])
        self.assertEqual(os.listdir(folder), [], "the line ran a command of the answer")


class HostileAnswersTest(TerminalLineChecks, KestroTestCase):
    def paste_each_answer_into(self, terminal_kind):
        for hostile, answer, line in ANSWERS:
            with self.subTest(answer=hostile):
                folder = tempfile.mkdtemp(prefix="kestro-hostile.")
                terminal = terminal_kind()
                try:
                    terminal.activate()
                    pasted = self.kestro.invoke("write_and_paste_to_app", {
                        "targetHwnd": terminal.xid, "text": answer.format(d=folder),
                        "pasteCombo": "auto"})
                    self.assertEqual(pasted, {"ok": True})
                    self.assert_nothing_ran_before_enter(terminal, folder)
                    self.assert_one_line_on_enter(terminal, folder, line.format(d=folder))
                finally:
                    terminal.close()
                    shutil.rmtree(folder, ignore_errors=True)

    def test_xterm_with_dash(self):
        self.paste_each_answer_into(DashInXTerm)

    def test_xterm_with_bash(self):
        self.paste_each_answer_into(BashAtPromptInXTerm)

    def test_lxterminal_with_dash(self):
        self.paste_each_answer_into(DashInLXTerminal)

    def test_lxterminal_with_bash(self):
        self.paste_each_answer_into(BashAtPromptInLXTerminal)


class HostileAnswerRunTest(TerminalLineChecks, PipelineTestCase):
    """The whole run: a selection in the terminal, the hotkey, the provider's answer with line
    breaks, and the activity log saying that the text was made one line."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kestro-hostile.")
        cls.addClassCleanup(shutil.rmtree, cls.folder, ignore_errors=True)
        cls.answer = f"Hallo Welt\ntouch {cls.folder}/x\nweiter"
        super().setUpClass()

    @classmethod
    def provider_base(cls):
        return cls.provider.base_saying(cls.answer)

    def test_translate_in_a_terminal_pastes_the_answer_as_one_line(self):
        for terminal_kind in (DashInXTerm, BashAtPromptInLXTerminal):
            with self.subTest(terminal=terminal_kind.KIND):
                terminal = terminal_kind()
                try:
                    terminal.activate()
                    terminal.select_first_line()
                    lines, _pill = self.driver.press("ctrl+alt+1")
                    self.assertIn(ONE_LINE_LOG, lines)
                    self.assertLess(lines.index(ONE_LINE_LOG),
                                    [i for i, l in enumerate(lines) if l.startswith("Replaced")][0])
                    self.assert_nothing_ran_before_enter(terminal, self.folder)
                    self.assert_one_line_on_enter(terminal, self.folder,
                                                  f"Hallo Welt touch {self.folder}/x weiter")
                finally:
                    terminal.close()


if __name__ == "__main__":
    unittest.main()
