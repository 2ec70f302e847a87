#!/usr/bin/python3
"""Reads the property inspector of a running "Inspector host" through AT-SPI and sets PATH.

Prints every row as name = value [read-only]; exits 1 when the inspector or its rows are
not found or PATH cannot be set."""
import sys
import time

import pyatspi

NEW_PATH = sys.argv[1] if len(sys.argv) > 1 else "/srv/atspi"


def find(node, test, depth=0):
    if node is None or depth > 30:
        return None
    try:
        if test(node):
            return node
        for i in range(node.childCount):
            hit = find(node.getChildAtIndex(i), test, depth + 1)
            if hit is not None:
                return hit
    except Exception:
        return None
    return None


def main():
    inspector = None
    for _ in range(60):
        desktop = pyatspi.Registry.getDesktop(0)
        inspector = find(desktop, lambda n: n.getRole() == pyatspi.ROLE_LIST and n.name == "Definition")
        if inspector is not None and inspector.childCount > 0:
            break
        time.sleep(0.5)
    if inspector is None:
        print("no inspector found on the accessibility bus")
        return 1
    path = None
    for i in range(inspector.childCount):
        row = inspector.getChildAtIndex(i)
        text = row.queryText()
        value = text.getText(0, text.characterCount)
        read_only = row.getState().contains(pyatspi.STATE_READ_ONLY)
        print(f"{row.name} = {value}{' [read-only]' if read_only else ''}")
        if row.name == "PATH":
            path = row
    if path is None:
        print("no PATH row")
        return 1
    if not path.queryEditableText().setTextContents(NEW_PATH):
        print("PATH refused the new value")
        return 1
    text = path.queryText()
    print(f"PATH after setting = {text.getText(0, text.characterCount)}")
    return 0


sys.exit(main())
