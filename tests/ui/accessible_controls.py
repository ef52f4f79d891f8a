"""What a screen reader meets in the running program, read over AT-SPI: every control of the main window and
of the addon manager (opened with the main window's button, as a user would), each with its role and name.
Fails when a control a user works with, or a label with text, has no name.
    accessible_controls.py PROGRAM_PID
"""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

R = Atspi.Role
# Controls a user works with or reads; each must be named. Labels count only when they show a text.
NAMED_ROLES = {
    R.PUSH_BUTTON, R.TOGGLE_BUTTON, R.CHECK_BOX, R.RADIO_BUTTON, R.COMBO_BOX, R.SPIN_BUTTON, R.SLIDER,
    R.TEXT, R.ENTRY, R.PASSWORD_TEXT, R.LIST, R.LIST_BOX, R.TREE, R.TREE_TABLE, R.TABLE, R.TABLE_CELL,
    R.LIST_ITEM, R.TREE_ITEM, R.PROGRESS_BAR, R.LINK, R.PAGE_TAB, R.MENU_ITEM, R.CHECK_MENU_ITEM,
}
# Enough for the sample folders; a larger tree means the walk went astray.
MAX_NODES = 3000


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, find, seconds):
    end = time.monotonic() + seconds
    while True:
        found = find()
        if found is not None:
            return found
        if time.monotonic() > end:
            fail(what() if callable(what) else what)
        time.sleep(0.1)


def application_of(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def windows_of(app):
    return [app.get_child_at_index(i) for i in range(app.get_child_count())]


def window_named(app, name):
    for window in windows_of(app):
        if window is not None and window.get_name() == name:
            return window
    return None


def shown_text(node):
    if "Text" not in node.get_interfaces():
        return ""
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)).strip()


def walk(window):
    """Lists the window's controls as (depth, role, name, text, parent's name); only what shows is read."""
    found = []
    stack = [(window, 0, "")]
    while stack:
        node, depth, parent = stack.pop()
        if len(found) > MAX_NODES:
            fail("more than %d accessible objects under %s" % (MAX_NODES, window.get_name()))
        states = node.get_state_set()
        if depth > 0 and not states.contains(Atspi.StateType.SHOWING):
            continue
        role = node.get_role()
        name = node.get_name() or ""
        found.append((depth, role, name, shown_text(node) if role == R.LABEL else "", parent))
        count = node.get_child_count()
        stack.extend((node.get_child_at_index(i), depth + 1, name) for i in reversed(range(count)))
    return found


def report(title, controls):
    """Prints the controls as a screen reader meets them; answers the unnamed ones."""
    print("%s: %d accessible objects" % (title, len(controls)))
    unnamed = []
    for depth, role, name, text, parent in controls:
        role_name = Atspi.role_get_name(role)
        shown = name if name else "(no name)"
        print("  %s%s: %s" % ("  " * depth, role_name, shown))
        if not name.strip() and (role in NAMED_ROLES or (role == R.LABEL and text)):
            unnamed.append("%s: a %s%s in '%s'" % (title, role_name, " showing '%s'" % text if text else "", parent))
    return unnamed


def main():
    pid = int(sys.argv[1])
    Atspi.set_timeout(2000, 5000)
    app = wait_for("the program (process %d) did not appear on the accessibility bus" % pid,
                   lambda: application_of(pid), 10)
    main_window = wait_for(lambda: "the program's main window \"Lumora Patcher\" did not appear over AT-SPI; "
                           "its windows: %s" % [(w.get_role_name(), w.get_name()) for w in windows_of(app)],
                           lambda: window_named(app, "Lumora Patcher"), 10)
    unnamed = report("Main window", walk(main_window))

    def manage_button():
        for node in descendants(main_window):
            if node.get_role() == R.PUSH_BUTTON and node.get_name().replace("&", "") == "Manage AddOns":
                return node
        return None

    button = wait_for("the main window has no \"Manage AddOns\" button", manage_button, 1)
    wait_for("the \"Manage AddOns\" button did not become enabled",
             lambda: True if button.get_state_set().contains(Atspi.StateType.ENABLED) else None, 10)
    if "Action" not in button.get_interfaces() or Atspi.Action.get_n_actions(button) == 0:
        fail("the \"Manage AddOns\" button offers no action over AT-SPI")
    Atspi.Action.do_action(button, 0)
    manager = wait_for("the addon manager did not open from the \"Manage AddOns\" button",
                       lambda: window_named(app, "AddOn Manager"), 10)
    # Its list is filled as it opens; the walk waits for its rows.
    wait_for("the addon manager's list stayed empty", lambda: rows_shown(manager), 10)
    unnamed += report("Addon manager", walk(manager))

    # The filter's clear button shows only while the filter holds a text.
    def filter_field():
        for node in descendants(manager):
            if node.get_role() == R.TEXT and "EditableText" in node.get_interfaces():
                return node
        return None

    field = wait_for("the addon manager has no editable filter field", filter_field, 1)
    Atspi.EditableText.set_text_contents(field, "Atlas")
    wait_for("typing into the filter showed no clear button",
             lambda: True if any(control[1] == R.PUSH_BUTTON for control in walk(field)) else None, 5)
    unnamed += report("Addon manager's filter holding 'Atlas'", walk(field))

    if unnamed:
        fail("controls without a name:\n  " + "\n  ".join(unnamed))
    print("Every control of the main window and the addon manager has a name.")


def descendants(root):
    stack = [root]
    while stack:
        node = stack.pop()
        yield node
        stack.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))


def rows_shown(window):
    for node in descendants(window):
        if node.get_role() in (R.TREE_TABLE, R.TREE, R.TABLE):
            if "Table" in node.get_interfaces() and Atspi.Table.get_n_rows(node) > 0:
                return True
    return None


if __name__ == "__main__":
    main()
