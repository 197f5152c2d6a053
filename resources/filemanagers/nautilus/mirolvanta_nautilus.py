# Files (Nautilus): "Lock with Mirolvanta" on plain items, "Unlock with Mirolvanta" on
# locked ones, each running the window program's command on the selected items.
# Loaded by python3-nautilus from /usr/share/nautilus-python/extensions/.

import subprocess
from urllib.parse import unquote, urlparse

LOCKED_TYPES = ("application/x-mirolvanta", "application/x-mirolvanta-folder")
LOCKED_SUFFIX = ".mirolvanta"


def local_path(uri):
    """The local path of a file:// URI; None for anything else (remote, trash)."""
    parsed = urlparse(uri)
    return unquote(parsed.path) if parsed.scheme == "file" else None


def command_for(verb, paths):
    """The command line the menu item runs: one start of the window program for all items."""
    return ["mirolvanta", "--" + verb, "--"] + list(paths)


def verbs_for(items):
    """Which entries a selection gets. `items` are (uri, mime type) pairs: Lock when no
    item is locked, Unlock when every item is; a mixed or non-local selection gets none."""
    paths = [local_path(uri) for uri, _ in items]
    if not items or None in paths:
        return []
    locked = [mime in LOCKED_TYPES or path.endswith(LOCKED_SUFFIX) for path, (_, mime) in zip(paths, items)]
    if all(locked):
        return [("unlock", paths)]
    if not any(locked):
        return [("lock", paths)]
    return []


LABELS = {"lock": ("Lock with Mirolvanta", "Lock the selected items with your password"),
          "unlock": ("Unlock with Mirolvanta", "Unlock the selected items")}

try:
    import gi
    try:
        gi.require_version("Nautilus", "4.0")
    except ValueError:
        gi.require_version("Nautilus", "3.0")
    from gi.repository import GObject, Nautilus
except (ImportError, ValueError):
    Nautilus = None

if Nautilus is not None:
    class MirolvantaMenu(GObject.GObject, Nautilus.MenuProvider):
        def get_file_items(self, *args):
            files = args[-1]  # Nautilus 43 passes the files alone, older ones a window first
            entries = []
            for verb, paths in verbs_for([(f.get_uri(), f.get_mime_type()) for f in files]):
                label, tip = LABELS[verb]
                item = Nautilus.MenuItem(name="Mirolvanta::" + verb, label=label, tip=tip, icon="mirolvanta")
                item.connect("activate", lambda _item, p=paths, v=verb: subprocess.Popen(command_for(v, p)))
                entries.append(item)
            return entries
