#!/usr/bin/python3
"""Closes a top-level window the way a window manager does: it sends the window a
WM_DELETE_WINDOW client message, so the program runs its own close handling.

Usage: close_window.py [--wait-only] TITLE [TIMEOUT_SECONDS]
Waits (up to TIMEOUT_SECONDS, default 30) for a mapped window whose title is TITLE
on $DISPLAY, sends the message and exits 0; exits 1 when no such window appears.
With --wait-only it prints the window's id instead of closing it.
"""

import sys
import time

from Xlib import X, display, error, protocol


def window_title(d, window, net_wm_name, utf8_string):
    prop = window.get_full_property(net_wm_name, utf8_string)
    if prop is not None:
        value = prop.value
        return value.decode('utf-8', 'replace') if isinstance(value, bytes) else str(value)
    name = window.get_wm_name()
    if isinstance(name, bytes):
        return name.decode('latin-1')
    return name


def find_window(d, title):
    net_wm_name = d.intern_atom('_NET_WM_NAME')
    utf8_string = d.intern_atom('UTF8_STRING')
    stack = [d.screen().root]
    while stack:
        window = stack.pop()
        try:
            if (window_title(d, window, net_wm_name, utf8_string) == title
                    and window.get_attributes().map_state == X.IsViewable):
                return window
            stack.extend(window.query_tree().children)
        except (error.BadWindow, error.BadDrawable):
            continue  # went away while we looked
    return None


def main():
    args = sys.argv[1:]
    wait_only = bool(args) and args[0] == '--wait-only'
    if wait_only:
        args = args[1:]
    if len(args) not in (1, 2):
        sys.stderr.write(__doc__)
        return 2
    title = args[0]
    deadline = time.monotonic() + (float(args[1]) if len(args) == 2 else 30.0)
    d = display.Display()
    while True:
        window = find_window(d, title)
        if window is not None:
            break
        if time.monotonic() > deadline:
            sys.stderr.write('close_window.py: no window titled %r\n' % title)
            return 1
        time.sleep(0.1)
    if wait_only:
        print('0x%x' % window.id)
        return 0
    wm_protocols = d.intern_atom('WM_PROTOCOLS')
    wm_delete = d.intern_atom('WM_DELETE_WINDOW')
    message = protocol.event.ClientMessage(
        window=window, client_type=wm_protocols,
        data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    # A round trip, not just a flush: a busy X server that finds a client already
    # hung up closes it without carrying out the requests it had sent last.
    d.sync()
    d.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
