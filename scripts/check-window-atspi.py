#!/usr/bin/python3
"""Lists the accessible tree of a running "Window host" (the main window) through AT-SPI.

Prints every element shown as its role and name, indented by depth (rows of trees, lists and
tables: the first few only). Exits 1 when the window is not found, when a shown interactive
control has no name, or, with MYR_ATSPI_EXPECT_FILE (JSON written by the host: "status", the
status bar's text, and "tabs", the tabs that show), when the status bar does not give that text
as its description or the page tabs on the bus are not those (a page not offered must not be
reported as a tab)."""
import json
import os
import sys
import time

import pyatspi

INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_PAGE_TAB_LIST, pyatspi.ROLE_TREE,
    pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TOOL_BAR,
    pyatspi.ROLE_STATUS_BAR, pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_CHECK_MENU_ITEM, pyatspi.ROLE_RADIO_MENU_ITEM,
}
ITEM_VIEWS = {pyatspi.ROLE_TREE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE}


def find_window():
    for _ in range(60):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is not None and window.name == "Window host":
                    return window
        time.sleep(0.5)
    return None


def find_all(node, role, found):
    """Every shown element of that role below node."""
    try:
        if not node.getState().contains(pyatspi.STATE_SHOWING):
            return
        if node.getRole() == role:
            found.append(node)
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:
        return
    if node.getRole() in ITEM_VIEWS:
        return
    for child in children:
        if child is not None:
            find_all(child, role, found)


def check_expected(window, expected):
    """The status bar's description and the tabs, as the host says they are; the faults."""
    faults = []
    bars = []
    find_all(window, pyatspi.ROLE_STATUS_BAR, bars)
    descriptions = [bar.description or "" for bar in bars]
    print(f"\nstatus bar descriptions: {descriptions}")
    if expected["status"] not in descriptions:
        faults.append(f"status bar description {descriptions} is not {expected['status']!r}")
    tabs = []
    find_all(window, pyatspi.ROLE_PAGE_TAB, tabs)
    names = sorted(tab.name or "" for tab in tabs)
    print(f"tabs: {names}")
    if names != sorted(expected["tabs"]):
        faults.append(f"tabs {names} are not {sorted(expected['tabs'])}")
    return faults


def walk(node, depth, unnamed, in_menu=False):
    try:
        role = node.getRole()
        name = node.name or ""
        states = node.getState()
    except Exception:
        return
    # Menus that are closed are not shown; their items are still listed, named or not.
    shown = states.contains(pyatspi.STATE_SHOWING) or in_menu
    if not shown:
        return
    print(f"{'  ' * depth}{node.getRoleName()}: {name}")
    if role in INTERACTIVE and not name.strip():
        unnamed.append(f"{node.getRoleName()} at depth {depth} (parent: {node.parent.name})")
    limit = 8 if role in ITEM_VIEWS else node.childCount
    menu = in_menu or role in (pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU)
    for i in range(min(limit, node.childCount)):
        walk(node.getChildAtIndex(i), depth + 1, unnamed, menu)


def main():
    window = find_window()
    if window is None:
        print("no window \"Window host\" found on the accessibility bus")
        return 1
    unnamed = []
    walk(window, 0, unnamed)
    status = 0
    if unnamed:
        print("\nInteractive controls without a name:")
        for entry in unnamed:
            print("  " + entry)
        status = 1
    else:
        print("\nEvery shown interactive control has a name.")
    expect_file = os.environ.get("MYR_ATSPI_EXPECT_FILE")
    if expect_file:
        for _ in range(60):
            if os.path.exists(expect_file) and os.path.getsize(expect_file) > 0:
                break
            time.sleep(0.5)
        with open(expect_file, encoding="utf-8") as f:
            faults = check_expected(window, json.load(f))
        for fault in faults:
            print("  " + fault)
        if faults:
            status = 1
        else:
            print("The status bar's text and the tabs are as the window shows them.")
    return status


sys.exit(main())
