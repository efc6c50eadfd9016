"""scripts/check-layers on small trees: a tree in the layer order passes, and each way of
using a layer above or beside one's own is found and named.

    check_layers_test.py CHECK_LAYERS
"""

import os
import subprocess
import sys
import tempfile

# A tree in order: its files and its targets (name, folder, links, sources, include folders).
FILES = {
    "base/Exception.h": "",
    "settings/Profile.h": '#include "base/Exception.h"\n',
    "platform/Input.h": '#include "base/Exception.h"\n',
    # The picture library names base's headers without their folder.
    "pgraphic/PGraphic.cpp": '#include "Exception.h"\n#include "PGraphic.h"\n',
    "pgraphic/PGraphic.h": "",
    "pgraphic/qt/PGImage.cpp": '#include "PGraphic.h"\n',
    "slideshow/SaverWindow.cpp": '#include "PGImage.h"\n#include "platform/Input.h"\n',
    "pgraphic/qt/PGImage.h": "",
}
TARGETS = [
    ("base", "base", [], ["Exception.h"], ["", "base"]),
    ("settings", "settings", ["base"], ["Profile.h"], [""]),
    ("platform", "platform", ["base"], ["Input.h"], [""]),
    ("pgraphic", "pgraphic", ["base", "Threads::Threads"], ["PGraphic.cpp"], ["pgraphic"]),
    ("pgraphic_qt", "pgraphic/qt", ["pgraphic", "Qt6::Widgets"], ["PGImage.cpp"],
     ["pgraphic/qt"]),
    ("slideshow", "slideshow", ["pgraphic_qt", "platform", "settings"], ["SaverWindow.cpp"],
     [""]),
]

# One fault added to the tree in order each, and what the check says of it.
CASES = [
    ("an include up", {"platform/Input.h": '#include "slideshow/SaverWindow.h"\n',
                       "slideshow/SaverWindow.h": ""}, [],
     "platform/Input.h:1: includes slideshow/SaverWindow.h (slideshow), which platform may not "
     "use"),
    ("an include beside", {"platform/Lock.cpp": '#include "settings/Profile.h"\n'}, [],
     "platform/Lock.cpp:1: includes settings/Profile.h (settings), which platform may not use"),
    ("a bare include through an include folder",
     {"pgraphic/qt/PGImage.cpp": '#include "PGraphic.h"\n#include "Input.h"\n'},
     [("platform", "platform", ["base"], [], ["platform"])],
     "pgraphic/qt/PGImage.cpp:2: includes platform/Input.h (platform), which pgraphic/qt may "
     "not use"),
    ("a bare include two folders offer",
     {"settings/Common.h": "", "pgraphic/Common.h": "",
      "slideshow/Show.cpp": '#include "Common.h"\n'},
     [("settings", "settings", ["base"], [], ["settings"])],
     'slideshow/Show.cpp:1: "Common.h" names more than one file: pgraphic/Common.h, '
     "settings/Common.h"),
    ("a link up", {}, [("pgraphic_qt", "pgraphic/qt", ["pgraphic", "platform"], [], [])],
     "target pgraphic_qt (pgraphic/qt) links platform (platform)"),
    ("a source of a layer above", {"slideshow/Frame.cpp": ""},
     [("settings", "settings", ["base"], ["../slideshow/Frame.cpp"], [])],
     "target settings (settings) compiles slideshow/Frame.cpp (slideshow)"),
    ("a folder of no layer", {"extras/Tool.cpp": ""}, [],
     "extras/Tool.cpp: its folder belongs to no layer (scripts/check-layers)"),
]


def make_tree(root, files, targets):
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as file:
            file.write(text)
    by_name = {t[0]: t for t in TARGETS}
    by_name.update({t[0]: t for t in targets})
    lines = []
    for name, folder, links, sources, includes in by_name.values():
        source_dir = os.path.join(root, folder)
        lines.append("|".join([name, source_dir, ";".join(links), ";".join(sources),
                               ";".join(os.path.join(root, i) for i in includes)]))
    with open(os.path.join(root, "targets.txt"), "w") as file:
        file.write("\n".join(lines) + "\n")


def run(check, files, targets):
    with tempfile.TemporaryDirectory() as root:
        make_tree(root, {**FILES, **files}, targets)
        done = subprocess.run([sys.executable, check, root, os.path.join(root, "targets.txt")],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    check = sys.argv[1]
    failures = []
    code, output = run(check, {}, [])
    if code != 0:
        failures.append(f"the tree in order fails:\n{output}")
    for title, files, targets, expected in CASES:
        code, output = run(check, files, targets)
        if code != 1 or output.splitlines() != [expected]:
            failures.append(f"{title}: exit {code}, said:\n{output}expected:\n{expected}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
