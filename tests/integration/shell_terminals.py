"""Terminals running an interactive shell at its prompt, as a user has them: dash, which has no
line editor (each line the terminal hands it runs), and bash with its line editor and bracketed
paste (shell_recorder.sh). The record holds every line the shell accepted."""

import os
import re

from desktop_programs import HERE, LXTerminal, XTerm
from harness import wait_for


class ShellAtPrompt:
    SHELL = ""

    def __init__(self):
        super().__init__()
        wait_for(lambda: "<prompt>" in self.record_text(), what=f"the {self.SHELL} prompt")

    def recorder(self):
        return ["sh", os.path.join(HERE, "shell_recorder.sh"), self.SHELL, self.record]

    def record_text(self):
        try:
            with open(self.record, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def accepted_lines(self):
        """The lines the shell has accepted, each as it holds it (a line ends in a line break)."""
        return re.findall(r"<prompt>([^\n]*)\n", self.record_text())


class DashInXTerm(ShellAtPrompt, XTerm):
    KIND = "xterm-dash"
    SHELL = "dash"


class BashAtPromptInXTerm(ShellAtPrompt, XTerm):
    KIND = "xterm-bash"
    SHELL = "bash"


class DashInLXTerminal(ShellAtPrompt, LXTerminal):
    KIND = "lxterminal-dash"
    SHELL = "dash"


class BashAtPromptInLXTerminal(ShellAtPrompt, LXTerminal):
    KIND = "lxterminal-bash"
    SHELL = "bash"
