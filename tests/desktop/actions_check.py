"""The file managers' actions as installed under a prefix: each file parses, offers
Lock on plain items and Unlock on locked ones, and runs the window program's command
with the selected items; the options it passes are those the program's --help names.

    actions_check.py PREFIX
"""
import configparser
import runpy
import shlex
import subprocess
import sys
from types import SimpleNamespace
import xml.etree.ElementTree as ET
from pathlib import Path

LOCKED = {"application/x-mirolvanta", "application/x-mirolvanta-folder"}
prefix = Path(sys.argv[1])
share = prefix / "share"
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def read_ini(path):
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    return parser


def type_set(value):
    return {item for item in value.split(";") if item}


def check_exec(where, command, verb):
    check(shlex.split(command) == ["mirolvanta", "--" + verb, "--", "%F"], f"{where}: runs {command!r}")


help_text = subprocess.run([str(prefix / "bin" / "mirolvanta"), "--help"], capture_output=True, text=True,
                           check=True, env={"PATH": "/usr/bin:/bin"}).stdout
for verb in ("lock", "unlock", "open"):
    check(f"--{verb} PATH..." in help_text, f"the program's help does not name --{verb}")

entry = read_ini(share / "applications" / "mirolvanta.desktop")
main = entry["Desktop Entry"]
check(type_set(main["MimeType"]) == LOCKED, "menu entry: MimeType")
check(main["TryExec"] == "mirolvanta", "menu entry: TryExec")
check(shlex.split(main["Exec"]) == ["mirolvanta", "--open", "--", "%F"], "menu entry: Exec")
check(type_set(main["Actions"]) == {"Lock", "Unlock"}, "menu entry: Actions")
check_exec("menu entry Lock", entry["Desktop Action Lock"]["Exec"], "lock")
check_exec("menu entry Unlock", entry["Desktop Action Unlock"]["Exec"], "unlock")

# Dolphin (KIO service menus)
for verb in ("lock", "unlock"):
    menu = read_ini(share / "kio" / "servicemenus" / f"mirolvanta-{verb}.desktop")
    head = menu["Desktop Entry"]
    check(head["Type"] == "Service" and head["Actions"] == f"{verb};", f"dolphin {verb}: header")
    check_exec(f"dolphin {verb}", menu[f"Desktop Action {verb}"]["Exec"], verb)
    if verb == "lock":
        check(type_set(head["MimeType"]) == {"all/allfiles", "inode/directory"}, "dolphin lock: MimeType")
        check(type_set(head["ExcludeServiceTypes"]) == LOCKED, "dolphin lock: locked items excluded")
    else:
        check(type_set(head["MimeType"]) == LOCKED, "dolphin unlock: MimeType")

# Nemo
for verb in ("lock", "unlock"):
    action = read_ini(share / "nemo" / "actions" / f"mirolvanta-{verb}.nemo_action")["Nemo Action"]
    check_exec(f"nemo {verb}", action["Exec"], verb)
    check(action["Selection"] == "notnone", f"nemo {verb}: Selection")
    if verb == "lock":
        check(type_set(action["Extensions"]) == {"any"}, "nemo lock: Extensions")
    else:
        check(type_set(action["Mimetypes"]) == LOCKED, "nemo unlock: Mimetypes")

# Caja (file-manager actions)
for verb in ("lock", "unlock"):
    action = read_ini(share / "file-manager" / "actions" / f"mirolvanta-{verb}.desktop")
    check(action["Desktop Entry"]["Type"] == "Action", f"caja {verb}: Type")
    profile = action["X-Action-Profile items"]
    check_exec(f"caja {verb}", profile["Exec"], verb)
    expected = {"all/all"} | {"!" + t for t in LOCKED} if verb == "lock" else LOCKED
    check(type_set(profile["MimeTypes"]) == expected, f"caja {verb}: MimeTypes")

# Thunar (an example the user copies)
thunar = ET.parse(share / "doc" / "mirolvanta" / "thunar-uca.xml").getroot()
actions = {a.findtext("unique-id"): a for a in thunar.findall("action")}
for verb, patterns in (("lock", "*"), ("unlock", "*.mirolvanta")):
    action = actions[f"mirolvanta-{verb}"]
    check(shlex.split(action.findtext("command")) == ["mirolvanta", f"--{verb}", "--", "%F"], f"thunar {verb}")
    check(action.findtext("patterns") == patterns, f"thunar {verb}: patterns")

# Files (Nautilus): the menu's decisions, without the file manager.
nautilus = SimpleNamespace(
    **runpy.run_path(str(share / "nautilus-python" / "extensions" / "mirolvanta_nautilus.py")))
table = [
    ([("file:///h/a.txt", "text/plain"), ("file:///h/d%20e", "inode/directory")], [("lock", ["/h/a.txt", "/h/d e"])]),
    ([("file:///h/a.txt.mirolvanta", "application/x-mirolvanta"),
      ("file:///h/d.dir.mirolvanta", "application/x-mirolvanta-folder")],
     [("unlock", ["/h/a.txt.mirolvanta", "/h/d.dir.mirolvanta"])]),
    ([("file:///h/a.txt", "text/plain"), ("file:///h/b.mirolvanta", "application/x-mirolvanta")], []),
    ([("sftp://host/a.txt", "text/plain")], []),
    ([], []),
]
for items, expected in table:
    check(nautilus.verbs_for(items) == expected, f"nautilus: {items} gives {nautilus.verbs_for(items)}")
check(nautilus.command_for("lock", ["/h/-a"]) == ["mirolvanta", "--lock", "--", "/h/-a"], "nautilus: command")

for failure in failures:
    print("actions_check:", failure, file=sys.stderr)
sys.exit(1 if failures else 0)
