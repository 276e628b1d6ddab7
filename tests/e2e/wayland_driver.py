#!/usr/bin/env python3
"""Drives the program under GNOME's compositor as a user would: keys through mutter's remote-desktop interface on
the session bus, windows, menus and buttons through the accessibility bus.

Reads one command a line on stdin, its words separated by tabs, and answers each with one line: "ok" and what was
asked for, or "no" and why; backslashes, line breaks and tabs in its words are written as in C. The remote-desktop
session lives as long as this process keeps its bus connection, so one process serves a whole test.

  start <seconds>              waits for the compositor's remote desktop and opens a session on it
  keys <name>...               presses and releases each key: one character, a name such as Return, or a chord
                               such as ctrl+a or alt+F4
  windows                      the names of the program's windows on screen
  active                       the names of the windows the program marks active, those the compositor has told
                               it hold the keyboard
  press <window> <name>...     in a window, the item reached through these names (a menu, then its item), pressed
  texts <window>               every text box of a window in order: a star before the focused one, then its text
  pointer <dx> <dy>            moves the pointer by so many pixels (it stops at the screen's edges)
  click                        presses and releases the left mouse button where the pointer is
  size <window>                the width and height of a window's contents
  has <window> <text>          the first name in a window that holds this text
  tree <window>                the window's accessible objects, one a word: role, name and actions
"""

import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

# Atspi 2.46 calls get_action_name deprecated, but the name that replaces it is not in its Python binding.
warnings.filterwarnings("ignore", category=DeprecationWarning)

KEYSYMS = {
    "space": 0x20, "BackSpace": 0xFF08, "Tab": 0xFF09, "Return": 0xFF0D, "Escape": 0xFF1B,
    "Home": 0xFF50, "Left": 0xFF51, "Up": 0xFF52, "Right": 0xFF53, "Down": 0xFF54, "End": 0xFF57,
    "F4": 0xFFC1, "Shift_L": 0xFFE1, "Control_L": 0xFFE3, "Alt_L": 0xFFE9, "Super_L": 0xFFEB, "Delete": 0xFFFF,
}
MODIFIERS = {"shift": "Shift_L", "ctrl": "Control_L", "alt": "Alt_L", "super": "Super_L"}

RD_NAME = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110  # the kernel's code of the left mouse button


class RemoteInput:
    def __init__(self):
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.session = None

    def _call(self, path, interface, method, args=None, reply="()"):
        return self.bus.call_sync(RD_NAME, path, interface, method, args, GLib.VariantType(reply),
                                  Gio.DBusCallFlags.NONE, 10000, None)

    def start(self, seconds):
        deadline = time.monotonic() + seconds
        while True:
            owner = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "NameHasOwner", GLib.Variant("(s)", (RD_NAME,)), GLib.VariantType("(b)"),
                                       Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
            if owner:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("the compositor offers no remote desktop")
            time.sleep(0.1)
        self.session = self._call("/org/gnome/Mutter/RemoteDesktop", RD_NAME, "CreateSession",
                                  reply="(o)").unpack()[0]
        self._call(self.session, RD_NAME + ".Session", "Start")
        # The compositor makes its virtual devices on their first events, which it may drop: a modifier and a
        # move of the pointer cost nothing.
        self.tap(KEYSYMS["Shift_L"])
        self.pointer(1, 1)

    def pointer(self, dx, dy):
        self._call(self.session, RD_NAME + ".Session", "NotifyPointerMotionRelative", GLib.Variant("(dd)", (dx, dy)))

    def click(self):
        for pressed in (True, False):
            self._call(self.session, RD_NAME + ".Session", "NotifyPointerButton",
                       GLib.Variant("(ib)", (BTN_LEFT, pressed)))

    def key(self, keysym, pressed):
        self._call(self.session, RD_NAME + ".Session", "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, pressed)))

    def tap(self, keysym):
        self.key(keysym, True)
        self.key(keysym, False)

    def keys(self, names):
        if self.session is None:
            raise RuntimeError("no remote-desktop session")
        for name in names:
            # ctrl+a, alt+F4: the modifiers held around the last key.
            *held, last = name.split("+") if len(name) > 1 else [name]
            syms = [KEYSYMS[MODIFIERS[modifier]] for modifier in held if modifier in MODIFIERS]
            if len(syms) != len(held):
                raise RuntimeError("unknown modifier in " + name)
            if last in KEYSYMS:
                syms.append(KEYSYMS[last])
            elif len(last) == 1 and 0x20 < ord(last) < 0x7F:
                syms.append(ord(last))
            else:
                raise RuntimeError("unknown key " + name)
            for sym in syms:
                self.key(sym, True)
            for sym in reversed(syms):
                self.key(sym, False)


def fresh(accessible):
    # No main loop runs here to bring the program's change events, so nothing may come from a cache.
    accessible.clear_cache()
    return accessible


def children(accessible):
    fresh(accessible)
    result = []
    for i in range(accessible.get_child_count()):
        child = accessible.get_child_at_index(i)
        if child is not None:
            result.append(child)
    return result


def showing(accessible):
    return fresh(accessible).get_state_set().contains(Atspi.StateType.SHOWING)


def top_windows():
    desktop = Atspi.get_desktop(0)
    windows = []
    for app in children(desktop):
        try:
            for window in children(app):
                if showing(window):
                    windows.append(window)
        except GLib.Error:
            continue  # an application that has just gone
    return windows


def active_windows():
    # Each window applies the compositor's word in its own time: for a moment after the keyboard moves, the window
    # it left can still be marked active beside the one it went to.
    return [window.get_name() for window in top_windows()
            if fresh(window).get_state_set().contains(Atspi.StateType.ACTIVE)]


def window_named(name):
    for window in top_windows():
        if window.get_name() == name:
            return window
    raise RuntimeError("no window " + name)


def descendants(accessible, depth=0):
    for child in children(accessible):
        yield child
        # A menu's items are children of its entry in the menu bar, however deep the widgets lie.
        if depth < 40:
            yield from descendants(child, depth + 1)


def find(accessible, name):
    for child in descendants(accessible):
        if child.get_name() == name:
            return child
    raise RuntimeError("nothing named " + name + " in " + (accessible.get_name() or "?"))


def press(window_name, names):
    target = window_named(window_name)
    for name in names:
        target = find(target, name)
    if "Action" not in target.get_interfaces():
        raise RuntimeError(names[-1] + " has no action")
    actions = [target.get_action_name(i) for i in range(target.get_n_actions())]
    for preferred in ("press", "click", "toggle"):
        for i, action_name in enumerate(actions):
            if action_name.lower() == preferred:
                target.do_action(i)
                return
    raise RuntimeError(names[-1] + " offers only " + ", ".join(actions))


def texts(window_name):
    window = window_named(window_name)
    result = []
    for child in descendants(window):
        if child.get_role() != Atspi.Role.TEXT:
            continue
        content = child.get_text(0, child.get_character_count()) if "Text" in child.get_interfaces() else ""
        focused = child.get_state_set().contains(Atspi.StateType.FOCUSED)
        result.append(("*" if focused else "") + content)
    return result


def tree(window_name):
    lines = []

    def walk(accessible, depth):
        actions = []
        if "Action" in accessible.get_interfaces():
            actions = [accessible.get_action_name(i) for i in range(accessible.get_n_actions())]
        where = ""
        if "Component" in accessible.get_interfaces():
            box = accessible.get_extents(Atspi.CoordType.WINDOW)
            screen = accessible.get_extents(Atspi.CoordType.SCREEN)
            where = "%d,%d %dx%d (screen %d,%d)" % (box.x, box.y, box.width, box.height, screen.x, screen.y)
        lines.append("%s%s '%s' %s %s" % ("  " * depth, accessible.get_role_name(), accessible.get_name(),
                                          ",".join(actions), where))
        if depth < 40:
            for child in children(accessible):
                walk(child, depth + 1)

    walk(window_named(window_name), 0)
    return lines


def size(window_name):
    box = window_named(window_name).get_extents(Atspi.CoordType.WINDOW)
    return [str(box.width), str(box.height)]


def has(window_name, part):
    for child in descendants(window_named(window_name)):
        if part in (child.get_name() or ""):
            return [child.get_name()]
    raise RuntimeError("no name in " + window_name + " holds " + part)


def escaped(word):
    """A word of an answer on one line and without tabs: backslash, line breaks and tabs as in C."""
    return word.replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def main():
    Atspi.init()
    keyboard = RemoteInput()
    for line in sys.stdin:
        words = line.rstrip("\n").split("\t")
        command, args = words[0], words[1:]
        try:
            if command == "start":
                keyboard.start(float(args[0]))
                answer = []
            elif command == "keys":
                keyboard.keys(args)
                answer = []
            elif command == "active":
                answer = active_windows()
            elif command == "windows":
                answer = [window.get_name() for window in top_windows()]
            elif command == "press":
                press(args[0], args[1:])
                answer = []
            elif command == "texts":
                answer = texts(args[0])
            elif command == "pointer":
                keyboard.pointer(float(args[0]), float(args[1]))
                answer = []
            elif command == "click":
                keyboard.click()
                answer = []
            elif command == "size":
                answer = size(args[0])
            elif command == "has":
                answer = has(args[0], args[1])
            elif command == "tree":
                answer = tree(args[0])
            else:
                raise RuntimeError("unknown command " + command)
            print("\t".join(["ok"] + [escaped(word) for word in answer]), flush=True)
        except Exception as error:  # noqa: BLE001 - every failure is an answer, the test decides what it means
            print("no\t" + escaped(str(error) or repr(error)), flush=True)


if __name__ == "__main__":
    main()
