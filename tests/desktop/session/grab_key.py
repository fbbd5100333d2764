'''Another X client that holds Control+Alt+D, as a window manager's own
binding does, until it is ended. Prints "grabbed" once it holds the key.'''

import signal
import sys

from Xlib import X, XK, display

screen = display.Display()
root = screen.screen().root
keycode = screen.keysym_to_keycode(XK.string_to_keysym('d'))
for extra in (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask):
    root.grab_key(keycode, X.ControlMask | X.Mod1Mask | extra, True, X.GrabModeAsync, X.GrabModeAsync)
screen.sync()
print('grabbed', flush=True)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while True:
    screen.next_event()
