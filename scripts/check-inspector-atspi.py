#!/usr/bin/python3
"""Reads the property inspector of a running "Inspector host" through AT-SPI and selects PATH.

Prints every row as name = value from the cells of the inspector's view, then selects the PATH
row. Exits 1 when the inspector or its rows are not found or PATH cannot be selected."""
import sys
import time

import pyatspi

TABLES = (pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_TABLE)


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


def rows(table):
    for r in range(table.nRows):
        yield r, table.getAccessibleAt(r, 0).name, table.getAccessibleAt(r, 1).name


def main():
    inspector = None
    for _ in range(60):
        desktop = pyatspi.Registry.getDesktop(0)
        inspector = find(desktop, lambda n: n.getRole() in TABLES and n.name == "Definition")
        if inspector is not None and inspector.queryTable().nRows > 0:
            break
        time.sleep(0.5)
    if inspector is None:
        print("no inspector found on the accessibility bus")
        return 1
    table = inspector.queryTable()
    path_row = None
    for r, name, value in rows(table):
        print(f"{name} = {value}")
        if name == "PATH":
            path_row = r
    if path_row is None:
        print("no PATH row")
        return 1
    # The row selected becomes the inspector's current row; the host checks it. (A value is
    # typed into the value editor, which a screen reader follows by the focus: item views do
    # not list the editor among the cells.)
    if not table.addRowSelection(path_row):
        print("the PATH row cannot be selected")
        return 1
    print("PATH selected")
    return 0


sys.exit(main())
