#!/usr/bin/python3
"""The program as a screen reader sees it: through AT-SPI, out of process, as Orca reads it.

Usage: accessible_tree.py PATH_TO_RGBCUT

Runs in a desktop session of its own (tests/with-x-server.sh) on a session bus of its own
(dbus-run-session), where the bus activates at-spi2-core's accessibility bus. Like a screen
reader, it first tells the desktop that assistive technology is on, then starts the program and
reads its tree with pyatspi: the windows, the controls' names, roles and states, the
coordinate's text, and the picture's description, renewed by each render. It presses Start and
changes the inputs through AT-SPI's own action and text interfaces, as a screen reader user
does.
"""
import subprocess
import sys
import time
import unittest
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

import pyatspi  # noqa: E402

# Generous, for a busy machine and a build with sanitizers.
DEADLINE_SECONDS = 60
RGBCUT = None


def eventually(condition):
    """Calls condition until it returns something true or the deadline passes; returns that."""
    deadline = time.monotonic() + DEADLINE_SECONDS
    while True:
        result = condition()
        if result or time.monotonic() > deadline:
            return result
        time.sleep(0.05)


def turn_assistive_technology_on():
    """What a screen reader does when it starts: the accessibility bus's IsEnabled."""
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, DEADLINE_SECONDS * 1000, None)


def application(name):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == name:
            return app
    return None


def descendants(accessible):
    for child in accessible:
        if child is None:
            continue
        yield child
        yield from descendants(child)


class AccessibleTree(unittest.TestCase):
    def setUp(self):
        # pyatspi calls libatspi's functions by their older names; that is its affair.
        warnings.filterwarnings("ignore", category=DeprecationWarning, module="pyatspi")
        self.program = subprocess.Popen([RGBCUT])
        self.app = eventually(lambda: self.program.poll() is None and application("rgbcut"))
        self.assertTrue(self.app, "the program does not show up on the accessibility bus")
        self.windows = eventually(self.both_windows)
        self.assertTrue(self.windows, "both windows should show up on the accessibility bus")

    def tearDown(self):
        self.program.terminate()
        self.assertEqual(self.program.wait(DEADLINE_SECONDS), 0)

    def both_windows(self):
        windows = {window.name: window for window in self.app if window is not None}
        if {"Control panel", "Cut of RGB Box"} <= windows.keys():
            return windows
        return None

    def control(self, window, name):
        found = [a for a in descendants(self.windows[window]) if a.name == name]
        self.assertEqual(len(found), 1, f"one control named {name!r} in {window!r}")
        return found[0]

    def checked(self, name):
        return self.control("Control panel", name).getState().contains(pyatspi.STATE_CHECKED)

    def description(self):
        picture = self.control("Cut of RGB Box", "Cut picture")
        picture.clear_cache()  # read what the program says now, not what was once said
        return picture.description

    def do(self, name, what):
        """Does what a control offers, by the action's name (a button's Press, a radio button's
        Toggle), as a screen reader's user does."""
        action = self.control("Control panel", name).queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        self.assertIn(what, names, f"{name} offers {names}")
        self.assertTrue(action.doAction(names.index(what)))

    def test_every_window_and_control_has_its_name_and_role(self):
        for window in self.windows.values():
            with self.subTest(window=window.name):
                self.assertIn(window.getRole(), (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW))
        rows = [
            ("Control panel", "Start", pyatspi.ROLE_PUSH_BUTTON),
            ("Control panel", "Exit", pyatspi.ROLE_PUSH_BUTTON),
            ("Control panel", "Red axis", pyatspi.ROLE_RADIO_BUTTON),
            ("Control panel", "Green axis", pyatspi.ROLE_RADIO_BUTTON),
            ("Control panel", "Blue axis", pyatspi.ROLE_RADIO_BUTTON),
            ("Control panel", "Coordinate", pyatspi.ROLE_TEXT),
            ("Control panel", "Cut is perpendicular to", pyatspi.ROLE_LABEL),
            ("Control panel", "Coordinate of intersect", pyatspi.ROLE_LABEL),
            ("Control panel", "axis", pyatspi.ROLE_LABEL),
            ("Control panel", "Copyright", pyatspi.ROLE_LABEL),
            ("Control panel", "rgbcut, 2026", pyatspi.ROLE_LABEL),
            ("Cut of RGB Box", "Picture panel", pyatspi.ROLE_PANEL),
            ("Cut of RGB Box", "Cut picture", pyatspi.ROLE_IMAGE),
        ]
        for window, name, role in rows:
            with self.subTest(control=name):
                accessible = self.control(window, name)
                self.assertEqual(accessible.getRole(), role, accessible.getRoleName())

    def test_states_text_and_description_follow_what_the_user_does(self):
        # As the program starts: red checked, the coordinate 128, no cut drawn yet.
        self.assertEqual([self.checked(n) for n in ("Red axis", "Green axis", "Blue axis")],
                         [True, False, False])
        coordinate = self.control("Control panel", "Coordinate")
        self.assertEqual(coordinate.queryText().getText(0, -1), "128")
        self.assertEqual(self.description(), "")

        rows = [
            # (axis to press, or None; text to put in the box, or None; the description)
            (None, None,
             "Cut perpendicular to the red axis at 128: green grows to the right, blue downwards"),
            ("Green axis", "300",
             "Cut perpendicular to the green axis at 44: red grows to the right, blue downwards"),
            ("Blue axis", "-1",
             "Cut perpendicular to the blue axis at 255: red grows to the right, green downwards"),
        ]
        for axis, text, description in rows:
            with self.subTest(description=description):
                if axis:
                    self.do(axis, "Toggle")
                    self.assertTrue(eventually(lambda: self.checked(axis)), f"{axis} checked")
                    others = [n for n in ("Red axis", "Green axis", "Blue axis") if n != axis]
                    self.assertEqual([self.checked(n) for n in others], [False, False])
                if text:
                    self.assertTrue(coordinate.queryEditableText().setTextContents(text))
                    eventually(lambda: coordinate.queryText().getText(0, -1) == text)
                    self.assertEqual(coordinate.queryText().getText(0, -1), text)
                self.do("Start", "Press")
                eventually(lambda: self.description() == description)
                self.assertEqual(self.description(), description)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    RGBCUT = sys.argv.pop(1)
    turn_assistive_technology_on()
    unittest.main()
