#!/usr/bin/python3
"""What a screen reader finds in the program, read over AT-SPI.

    atspitree.py check
        exits 0 where Atspi can be imported
    atspitree.py dump APPLICATION WINDOW [SECONDS]
        waits up to SECONDS (10) for APPLICATION to show a window named WINDOW
        in its accessible tree, then prints the application's whole tree as
        JSON: for every node its role, name, description, value (current,
        minimum, maximum, step, where it has one), the names of the nodes
        that label it, and its children
    atspitree.py set-value APPLICATION WINDOW NAME VALUE [SECONDS]
        sets the value of the node named NAME in WINDOW, as a screen reader's
        user does
"""
import json
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def node(accessible):
    entry = {
        "role": accessible.get_role_name(),
        "name": accessible.get_name(),
        "description": accessible.get_description(),
        "labelledBy": [],
        "children": [],
    }
    if "Value" in accessible.get_interfaces():
        entry["value"] = {
            "current": Atspi.Value.get_current_value(accessible),
            "minimum": Atspi.Value.get_minimum_value(accessible),
            "maximum": Atspi.Value.get_maximum_value(accessible),
            "step": Atspi.Value.get_minimum_increment(accessible),
        }
    for relation in accessible.get_relation_set():
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                entry["labelledBy"].append(relation.get_target(i).get_name())
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            entry["children"].append(node(child))
    return entry


def find_window(application, window, seconds):
    """The application and its window, once both are in the tree."""
    deadline = time.monotonic() + seconds
    while True:
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is None or app.get_name() != application:
                continue
            for j in range(app.get_child_count()):
                top = app.get_child_at_index(j)
                if top is not None and top.get_name() == window:
                    return app, top
        if time.monotonic() > deadline:
            return None, None
        time.sleep(0.1)


def find_named(accessible, name):
    if accessible.get_name() == name:
        return accessible
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        found = find_named(child, name) if child is not None else None
        if found is not None:
            return found
    return None


def main(args):
    if args[:1] == ["check"]:
        return 0
    if len(args) >= 3 and args[0] == "dump":
        seconds = float(args[3]) if len(args) > 3 else 10
        app, _ = find_window(args[1], args[2], seconds)
        if app is None:
            print("no window %r of %r within %g s" % (args[2], args[1], seconds), file=sys.stderr)
            return 1
        print(json.dumps(node(app)))
        return 0
    if len(args) >= 5 and args[0] == "set-value":
        seconds = float(args[5]) if len(args) > 5 else 10
        _, window = find_window(args[1], args[2], seconds)
        target = find_named(window, args[3]) if window is not None else None
        if target is None or "Value" not in target.get_interfaces():
            print("no value named %r in %r" % (args[3], args[2]), file=sys.stderr)
            return 1
        return 0 if Atspi.Value.set_current_value(target, float(args[4])) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
