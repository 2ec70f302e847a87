#!/usr/bin/python3
"""Lists the accessible tree of a running "Window host" (the main window) through AT-SPI.

Prints every element shown as its role and name, indented by depth (rows of trees, lists and
tables: the first few only). Exits 1 when the window is not found or when a shown interactive
control has no name."""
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
    if unnamed:
        print("\nInteractive controls without a name:")
        for entry in unnamed:
            print("  " + entry)
        return 1
    print("\nEvery shown interactive control has a name.")
    return 0


sys.exit(main())
