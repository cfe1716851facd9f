#!/usr/bin/env python3
"""The AppStream metadata, the manual pages and the shell completions, checked against the built programs."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

BIN = os.environ["SONAVEL_BIN"]
PACKAGING = os.environ["SONAVEL_PACKAGING"]
PACKAGING_BUILD = os.environ["SONAVEL_PACKAGING_BUILD"]
APP_ID = "io.github.sonavel.Sonavel"
COMPLETIONS = os.path.join(PACKAGING, "completions")


def environment(language="C.UTF-8"):
    env = dict(os.environ)
    env["PATH"] = BIN + os.pathsep + env.get("PATH", "")
    env["LANG"] = env["LC_ALL"] = language
    env.pop("LANGUAGE", None)
    # No stored language choice of the machine's user.
    env["XDG_CONFIG_HOME"] = tempfile.mkdtemp()
    return env


def run(command, language="C.UTF-8", without=(), **kwargs):
    env = environment(language)
    for name in without:
        env.pop(name, None)
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60, **kwargs)


def help_options(program, language="C.UTF-8"):
    """Every option name in the program's --help, short and long."""
    text = run([os.path.join(BIN, program), "--help"], language).stdout
    names = []
    for line in text.splitlines():
        match = re.match(r"^  (?:(-\w), )?(--[\w-]+)", line)
        if match:
            names += [name for name in match.groups() if name]
    return names


def man_text(program):
    with open(os.path.join(PACKAGING_BUILD, "man", program + ".1"), encoding="utf-8") as page:
        roff = page.read()
    # What a reader sees of the option names: hyphens unescaped, no font changes.
    return re.sub(r"\\f[BIRP]", "", roff).replace("\\-", "-")


class Metadata(unittest.TestCase):
    def test_metainfo_validates(self):
        path = os.path.join(PACKAGING_BUILD, APP_ID + ".metainfo.xml")
        result = run([os.environ["SONAVEL_APPSTREAMCLI"], "validate", "--no-net", "--explain", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(path, encoding="utf-8") as xml:
            metainfo = xml.read()
        version = run([os.path.join(BIN, "sonavel-cli"), "--version"]).stdout.split()[1]
        self.assertIn('<release version="%s"' % version, metainfo)
        # The launchable names the installed desktop file, and every screenshot is a picture in docs/.
        self.assertTrue(os.path.isfile(os.path.join(PACKAGING, APP_ID + ".desktop")))
        self.assertIn('<launchable type="desktop-id">%s.desktop</launchable>' % APP_ID, metainfo)
        screenshots = re.findall(r"<image>[^<]*/main/(docs/[^<]+)</image>", metainfo)
        self.assertTrue(screenshots)
        for picture in screenshots:
            self.assertTrue(os.path.isfile(os.path.join(PACKAGING, "..", picture)), picture)


class ManualPages(unittest.TestCase):
    def test_every_help_option_is_in_the_page(self):
        for program, sections in [
            ("sonavel-cli", ["EXIT STATUS", "SIGNALS", "FILES", "EXAMPLES", "SEE ALSO"]),
            ("sonavel", ["FILES", "SEE ALSO"]),
        ]:
            with self.subTest(program=program):
                options = help_options(program)
                self.assertIn("--help", options)
                self.assertIn("--version", options)
                page = man_text(program)
                for option in options:
                    self.assertRegex(page, r"(?<![\w-])%s(?![\w-])" % re.escape(option), option)
                for section in sections:
                    self.assertIn('.SH "%s"' % section, page.replace(".SH " + section, '.SH "%s"' % section))

    def test_version(self):
        for program in ["sonavel", "sonavel-cli"]:
            with self.subTest(program=program):
                # The window's program answers without a display.
                result = run([os.path.join(BIN, program), "--version"],
                             without=["QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"])
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertRegex(result.stdout, r"^%s \d+\.\d+\.\d+ \(\d+\)\n$" % program)


# Each shell's answer for a partial command line, in English and in Russian: the option names
# and values are the same whatever the language of --help.
ROWS = [
    ("option", "sonavel-cli --for", "--format"),
    ("format", "sonavel-cli -f ", "flac"),
    ("format long", "sonavel-cli --format ", "opus"),
    ("preset", "sonavel-cli -p ", "podcast"),
    ("bit depth", "sonavel-cli -b ", "24"),
    ("limit", "sonavel-cli --limit=", "6"),
    ("spec", "sonavel-cli --check ", "ebu-r128"),
]
LANGUAGES = ["C.UTF-8", "ru_RU.UTF-8"]


class Completions(unittest.TestCase):
    def bash(self, line, language):
        script = """
            source /usr/share/bash-completion/bash_completion
            source "$1"
            complete -p sonavel-cli
            COMP_LINE="$2"; COMP_POINT=${#COMP_LINE}
            read -ra COMP_WORDS <<< "$2"
            [[ $2 == *' ' ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            _sonavel_cli
            printf '%s\\n' "${COMPREPLY[@]}"
        """
        result = run(["bash", "--norc", "--noprofile", "-c", script, "bash",
                      os.path.join(COMPLETIONS, "sonavel-cli.bash"), line], language)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.splitlines()

    def test_bash(self):
        for language in LANGUAGES:
            for name, line, expected in ROWS:
                with self.subTest(language=language, row=name):
                    lines = self.bash(line, language)
                    self.assertIn("complete -F _sonavel_cli sonavel-cli", lines[0])
                    self.assertIn(expected, lines[1:])

    def test_bash_completes_folders_for_the_output(self):
        with tempfile.TemporaryDirectory() as folder:
            os.mkdir(os.path.join(folder, "Masters"))
            open(os.path.join(folder, "Mix.wav"), "w").close()
            cwd = os.getcwd()
            os.chdir(folder)
            try:
                self.assertEqual(self.bash("sonavel-cli -o M", "C.UTF-8")[1:], ["Masters"])
                self.assertEqual(sorted(self.bash("sonavel-cli M", "C.UTF-8")[1:]), ["Masters", "Mix.wav"])
            finally:
                os.chdir(cwd)

    def test_zsh_specs(self):
        # compinit in a clean shell finds the function; its _arguments specs come from --help.
        script = """
            fpath=("$1" $fpath)
            autoload -Uz compinit && compinit -u -D
            print -r -- "comp=$_comps[sonavel-cli]"
            _arguments() { print -rl -- "$@" }
            words=(sonavel-cli)
            _sonavel-cli
        """
        for language in LANGUAGES:
            with self.subTest(language=language):
                result = run(["zsh", "-f", "-c", script, "zsh", COMPLETIONS], language,
                             cwd=tempfile.mkdtemp())
                self.assertEqual(result.returncode, 0, result.stderr)
                lines = result.stdout.splitlines()
                self.assertEqual(lines[0], "comp=_sonavel-cli")
                self.assertIn("--dry-run", lines)
                self.assertIn("-n", lines)
                self.assertIn("--output=:DIR:_files -/", lines)
                self.assertIn("--limit=-::allowance (dB):(3 6 9)", lines)
                format_spec = [spec for spec in lines if spec.startswith("--format=:")]
                self.assertEqual(len(format_spec), 1, lines)
                self.assertIn(" flac ", format_spec[0])

    def test_fish(self):
        for language in LANGUAGES:
            for name, line, expected in ROWS:
                with self.subTest(language=language, row=name):
                    result = run(["fish", "--no-config", "-c",
                                  'source $argv[1]; complete -C"$argv[2]"',
                                  os.path.join(COMPLETIONS, "sonavel-cli.fish"), line], language)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    candidates = [entry.split("\t")[0] for entry in result.stdout.splitlines()]
                    self.assertIn(expected, [c.split("=", 1)[-1] for c in candidates], result.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
