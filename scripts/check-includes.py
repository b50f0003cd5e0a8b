#!/usr/bin/env python3
"""Checks the include rules of src/: which room may include which (the table below, the
same as the README's layout section), which system headers only the platform layer and the
import room may include, and that no two units (a header and its source) include each
other, directly or round a longer circle. Prints one line per fault; exit code 1 when any.
Usage: check-includes.py [SOURCE_DIR]   (the repository's top folder; default: this one)"""

import os
import re
import sys

# The rooms each room may include besides itself. A room not named here is a fault: a new
# room goes into this table and the README's together.
MAY_INCLUDE = {
    "platform": [],
    "image": ["platform"],
    "timeline": ["platform"],
    "layers2d": ["image", "platform"],
    "scene3d": ["image", "platform"],
    "overlays": ["layers2d", "image", "platform"],
    "director": ["timeline", "layers2d", "scene3d", "overlays", "image", "platform"],
    "viewer": ["director", "timeline", "layers2d", "scene3d", "overlays", "image", "platform"],
    "capture": ["image", "platform"],
    "import": ["scene3d", "image", "platform"],
    "tools": ["import", "director", "timeline", "layers2d", "scene3d", "overlays", "image", "platform"],
    "shell": ["capture", "viewer", "director", "timeline", "layers2d", "scene3d", "overlays", "image", "platform"],
}

# System headers only some rooms may include: the platform layer holds SDL, mpg123, EGL,
# X11, sockets and Windows; the import room holds assimp.
ONLY_IN = [
    (re.compile(r"^(SDL[^/]*\.h|SDL2/|mpg123\.h|EGL/|X11/|sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h|"
                r"sys/inotify\.h|windows\.h|winsock2\.h|ws2tcpip\.h)"), {"platform"}),
    (re.compile(r"^assimp/"), {"import"}),
]

# Circles known and not yet mended, each as the set of its units: said, not failed. One that
# is gone is a fault here, so that the entry goes too.
KNOWN_CIRCLES = [
    # SceneFileReader.cpp takes Scene3D::maxSceneKeys from Scene3D.h.
    {"scene3d/Scene3D", "scene3d/SceneCamera", "scene3d/SceneFileReader"},
]

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    src = os.path.join(top, "src")
    faults = []
    units = {}  # "room/Name" -> set of "room/Name" it includes
    for room in sorted(os.listdir(src)):
        folder = os.path.join(src, room)
        if not os.path.isdir(folder):
            continue
        if room not in MAY_INCLUDE:
            faults.append(f"src/{room}/: a room the include table does not know (scripts/check-includes.py, README)")
            continue
        allowed = set(MAY_INCLUDE[room]) | {room}
        for name in sorted(os.listdir(folder)):
            if not name.endswith((".h", ".cpp")):
                continue
            path = f"src/{room}/{name}"
            unit = f"{room}/{os.path.splitext(name)[0]}"
            edges = units.setdefault(unit, set())
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    quoted, header = match.group(1) == '"', match.group(2)
                    if quoted and "/" in header:
                        other = header.split("/", 1)[0]
                        if other not in allowed:
                            faults.append(f"{path}:{number}: {room}/ may not include {header}")
                        target = os.path.splitext(header)[0]
                        if target != unit:
                            edges.add(target)
                    elif not quoted:
                        for pattern, rooms in ONLY_IN:
                            if pattern.match(header) and room not in rooms:
                                faults.append(f"{path}:{number}: <{header}> belongs in {' or '.join(sorted(rooms))}/ only")
    found = circles(units)
    for circle in found:
        if set(circle[:-1]) in KNOWN_CIRCLES:
            print("check-includes: note: a known include circle: " + " -> ".join(circle))
        else:
            faults.append("include circle: " + " -> ".join(circle))
    for known in KNOWN_CIRCLES:
        if not any(set(circle[:-1]) == known for circle in found):
            faults.append("the known circle of " + ", ".join(sorted(known)) + " is gone: take it out of KNOWN_CIRCLES")
    for fault in faults:
        print(f"check-includes: {fault}")
    return 1 if faults else 0


def circles(units):
    """Each circle of units that include one another, once, as its units with the first again at the end."""
    found = []
    seen = set()
    state = {}  # unit -> 1 on the path, 2 done
    path = []

    def visit(unit):
        state[unit] = 1
        path.append(unit)
        for other in sorted(units.get(unit, ())):
            if other not in units:
                continue
            if state.get(other) == 1:
                circle = path[path.index(other):]
                key = frozenset(circle)
                if key not in seen:
                    seen.add(key)
                    found.append(circle + [other])
            elif other not in state:
                visit(other)
        path.pop()
        state[unit] = 2

    for unit in sorted(units):
        if unit not in state:
            visit(unit)
    return found


if __name__ == "__main__":
    sys.exit(main())
