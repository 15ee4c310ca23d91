#!/usr/bin/python3
"""Reads a running program's window through the accessibility bus, as a screen reader does, and
prints what it finds, a line each: "row: CELL | CELL ..." for each row of a table or tree, "text: NAME:
TEXT" for each text, "button: NAME" for each button (an empty NAME is a button a screen reader cannot
name).

    atspi-read.py PID

Waits up to 30 seconds for the program to show up on the bus.
"""
import sys
import time

import pyatspi

TABLES = (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST)
CELLS = (pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_TREE_ITEM, pyatspi.ROLE_LIST_ITEM)
# A read-only text comes on the bus as a label, which has the text interface all the same.
TEXTS = (pyatspi.ROLE_TEXT, pyatspi.ROLE_DOCUMENT_TEXT, pyatspi.ROLE_PARAGRAPH, pyatspi.ROLE_ENTRY, pyatspi.ROLE_LABEL)
BUTTONS = (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX)


def find_application(pid):
    for _ in range(300):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:
                pass
        time.sleep(0.1)
    sys.exit("the program is not on the accessibility bus")


def table_rows(table, out):
    # A table's cells in the order they come, cut into rows by the table's column count.
    cells = [c for c in table if c is not None and c.getRole() in CELLS]
    try:
        columns = max(1, table.queryTable().nColumns)
    except NotImplementedError:
        columns = 1
    for start in range(0, len(cells), columns):
        out.append("row: " + " | ".join(c.name for c in cells[start:start + columns]))


def walk(node, out, depth=0):
    if node is None or depth > 40:
        return
    role = node.getRole()
    if role in TABLES:
        out.append("table: " + node.name)
        table_rows(node, out)
        return
    if role in TEXTS:
        try:
            text = node.queryText()
            out.append("text: %s: %s" % (node.name, text.getText(0, -1).replace("\n", " ")))
        except NotImplementedError:
            out.append("text: %s:" % node.name)
    if role in BUTTONS:
        out.append("button: " + node.name)
    for child in node:
        walk(child, out, depth + 1)


out = []
walk(find_application(int(sys.argv[1])), out)
print("\n".join(out))
