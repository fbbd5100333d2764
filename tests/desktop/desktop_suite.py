#!/usr/bin/python3
'''Pellow on real desktops: the real Pellow with its mock BlueZ on an X
server of its own, with Debian's window managers and tray hosts (openbox and
tint2, an XEmbed tray; xfwm4 and xfce4-panel's status tray, a
StatusNotifierItem host), each with a light and a dark panel. Pictures go to
the screenshot folder, to be looked at.

Usage: desktop_suite.py PELLOW_EXECUTABLE SCREENSHOT_FOLDER CASE   (as root; exits 77 to skip)
       desktop_suite.py --list
'''

import os
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from desktop_world import (  # noqa: E402
    SCREEN, SKIP, CaseFailed, Desktop, Picture, check, contrast, unsupported_reason, wait_until)

# Where each host's panel is on the screen: tint2 a strip at the top right,
# xfce4-panel the whole top edge.
PANELS = {'tint2': (SCREEN[0] - 160, 0, 160, 30), 'xfce4-panel': (0, 0, SCREEN[0], 30), 'waybar': (0, 0, SCREEN[0], 30)}
LEGIBLE = 3.0


def start_host(desktop, host, shade):
    {'tint2': desktop.start_tint2, 'xfce4-panel': desktop.start_xfce4_panel, 'waybar': desktop.start_sway}[host](shade)
    desktop.start_pellow()
    wait_until('Pellow holds the devices', lambda: desktop.logged('Connect: SUCCESS'), 30)


def symbol(desktop, name, host):
    '''The tray symbol as the panel shows it: its pixels that stand out from
    the panel by 3:1, their best contrast, and the middle of the rectangle
    around them on the screen.'''
    area = PANELS[host]
    picture = Picture(desktop.screenshot(name, area))
    panel = picture.background()
    ink = picture.ink(panel, LEGIBLE)
    best = max((contrast(picture.at(x, y), panel) for x, y in ink), default=1.0)
    centre = None
    if ink:
        xs, ys = [x for x, _ in ink], [y for _, y in ink]
        centre = (area[0] + (min(xs) + max(xs)) // 2, area[1] + (min(ys) + max(ys)) // 2)
    return {'panel': panel, 'pixels': len(ink), 'contrast': best, 'centre': centre}


def legible_symbol(desktop, name, host):
    '''Waits for the symbol to read on the panel (it may take its ink once
    the tray has drawn around it).'''
    found = {}

    def legible():
        found.update(symbol(desktop, name, host))
        return found['pixels'] >= 30
    try:
        wait_until('a legible symbol', legible, 20)
    except CaseFailed:
        raise CaseFailed(f'the symbol does not read on the {host} panel {found["panel"]}: '
                         f'{found["pixels"]} pixels at 3:1, best {found["contrast"]:.2f}:1')
    return found


def steady_symbol(desktop, name, host):
    '''Waits for the symbol to stay the same for a second: it follows the
    devices just taken, and a panel that is updating an item may answer a
    click on it with a menu of its own.'''
    found = {}

    def steady():
        before = symbol(desktop, name, host)
        time.sleep(1)
        found.update(symbol(desktop, name, host))
        return before == found
    wait_until('a steady symbol', steady, 20)
    return found


def contrast_case(host, shade):
    def case(desktop):
        '''The symbol reads on the panel at 3:1 or better.'''
        start_host(desktop, host, shade)
        found = legible_symbol(desktop, f'{host}-{shade}-symbol', host)
        print(f'{host} {shade} panel {found["panel"]}: {found["pixels"]} symbol pixels, '
              f'best contrast {found["contrast"]:.1f}:1')
        check(found['contrast'] >= LEGIBLE, f'best contrast {found["contrast"]:.2f}:1')
    return case


def ends_as(desktop, action, shown):
    '''Whether the popover ends shown or hidden as expected after the action:
    the panel may pass a click on a moment later, so it is waited for, and it
    must still hold once Pellow has handled all that reached it.'''
    action()
    try:
        wait_until('the popover ' + ('shown' if shown else 'hidden'), lambda: (desktop.popover() is not None) == shown,
                   5)
    except CaseFailed:
        return False
    desktop.settled()
    return (desktop.popover() is not None) == shown


def menu_has_text(desktop, name):
    area = desktop.menu()
    if not area or area[2] < 8 or area[3] < 8:
        return False
    picture = Picture(desktop.screenshot(name, area))
    return len(picture.ink(picture.background(), LEGIBLE)) > 20


def clicks_case(host, shade):
    def case(desktop):
        '''Real pointer clicks on the icon: left opens and keeps it, right
        toggles, a double click opens; a click elsewhere and Escape close it,
        a click inside keeps it. xfce4-panel shows the item's menu on the
        right click instead, which takes the focus from a shown popover and
        so closes it; the menu's "Open Pellow" opens it.'''
        start_host(desktop, host, shade)
        legible_symbol(desktop, f'{host}-{shade}-clicks', host)
        x, y = steady_symbol(desktop, f'{host}-{shade}-clicks', host)['centre']
        elsewhere = (SCREEN[0] // 2, SCREEN[1] - 100)
        # Consecutive clicks land 6 pixels apart, so that two quick ones are
        # not taken for a double click.
        spots = iter([(x + 3 * (-1) ** n, y) for n in range(40)])

        def inside():
            px, py, width, _ = desktop.popover()
            desktop.click(px + width - 60, py + 12)

        def right(choose):
            if host != 'xfce4-panel':
                desktop.click(*next(spots), button=3)
                return
            # While the item changes its symbol the panel may show its own
            # plugin menu (five entries) instead of the item's (one): put it
            # aside and click again, as a person would.
            for _ in range(5):
                desktop.click(*next(spots), button=3)
                # The panel maps its menu before the item's entries arrive: a
                # person clicks the entry once it is there to read.
                wait_until('the menu shown', desktop.menu, 10)
                wait_until('the menu\'s entry drawn', lambda: menu_has_text(desktop, f'{host}-{shade}-menu'), 10)
                mx, my, width, height = desktop.menu()
                ours = height < 60
                if choose and ours:
                    desktop.click(mx + width // 2, my + height // 2)
                else:
                    desktop.key('Escape')
                wait_until('the menu gone', lambda: desktop.menu() is None, 10)
                if ours:
                    return
            raise CaseFailed('the panel shows its own menu, not the item\'s')
        steps = [
            ('left click', lambda: desktop.click(*next(spots)), True),
            ('left click on the shown popover', lambda: desktop.click(*next(spots)), True),
            ('click inside the popover', inside, True),
            ('right click on the shown popover', lambda: right(False), False),
            ('right click', lambda: right(True), True),
            ('click elsewhere', lambda: desktop.click(*elsewhere), False),
            ('double click', lambda: desktop.click(*next(spots), repeat=2), True),
            ('Escape', lambda: desktop.key('Escape'), False),
        ]
        for number, (what, action, shown) in enumerate(steps, 1):
            if not ends_as(desktop, action, shown):
                desktop.screenshot(f'{host}-{shade}-clicks-step{number}')
                raise CaseFailed(f'step {number}, {what}: the popover is {"hidden" if shown else "shown"}')
            if number == 1:
                desktop.screenshot(f'{host}-{shade}-popover')
    return case


# A locker's grabs: it tries again for a moment, as lockers do while a window
# manager holds a grab of its own for an instant.
GRAB = '''import time
from Xlib import X
root = d.screen().root
for _ in range(30):
    keyboard = root.grab_keyboard(True, X.GrabModeAsync, X.GrabModeAsync, X.CurrentTime)
    pointer = root.grab_pointer(True, X.ButtonPressMask, X.GrabModeAsync, X.GrabModeAsync, X.NONE, X.NONE,
                                X.CurrentTime)
    if keyboard == pointer == X.GrabSuccess:
        break
    time.sleep(0.1)
print(keyboard, pointer)'''


def show_popover(desktop):
    '''What the hotkey and a second start do.'''
    check(desktop.call(desktop.pellow, timeout=10).returncode == 0, 'a second start failed')
    wait_until('the popover shown', desktop.popover, 10)


def lockers_case(host):
    def case(desktop):
        '''With the popover shown another client grabs keyboard and pointer,
        and gnome-screensaver locks the screen.'''
        start_host(desktop, host, 'dark')
        legible_symbol(desktop, f'{host}-lockers-tray', host)
        show_popover(desktop)
        grabs = desktop.xlib(GRAB)
        check(grabs == '0 0', f'keyboard and pointer grabs while the popover is shown: {grabs} (0 is success)')

        desktop.env['GSETTINGS_BACKEND'] = 'memory'
        desktop.spawn('gnome-screensaver', '--no-daemon', log='gnome-screensaver.log')
        desktop.computer.wait_for_name('session', 'org.gnome.ScreenSaver')
        show_popover(desktop)
        desktop.screenshot(f'{host}-lockers-popover')
        result = desktop.call('gnome-screensaver-command', '-l')
        said = result.stdout + result.stderr
        check(result.returncode == 0 and 'grab' not in said.lower(), f'gnome-screensaver-command -l: {said.strip()}')
        wait_until('the screen locked',
                   lambda: 'is active' in desktop.call('gnome-screensaver-command', '-q').stdout, 20)
        desktop.screenshot(f'{host}-lockers-locked')
    return case


CASES = {}
for _host in PANELS:
    for _shade in ('light', 'dark'):
        CASES[f'symbol_contrast_{_host}_{_shade}'] = contrast_case(_host, _shade)
    # The headless output of sway has no pointer to click with, and no X server a locker could grab.
    if _host != 'waybar':
        CASES[f'clicks_{_host}'] = clicks_case(_host, 'dark')
        CASES[f'lockers_{_host}'] = lockers_case(_host)


def main():
    if sys.argv[1:] == ['--list']:
        print(';'.join(CASES), end='')
        return 0
    if len(sys.argv) != 4 or sys.argv[3] not in CASES:
        print(__doc__.strip().splitlines()[-2], 'CASE one of:', ', '.join(CASES), file=sys.stderr)
        return 2
    reason = unsupported_reason()
    if reason:
        print(f'skipped: {reason}')
        return SKIP
    os.makedirs(sys.argv[2], exist_ok=True)
    desktop = Desktop(os.path.abspath(sys.argv[1]), sys.argv[2], x11='waybar' not in sys.argv[3])
    try:
        CASES[sys.argv[3]](desktop)
        print('passed')
        return 0
    except CaseFailed as failure:
        print(f'FAILED: {failure}')
        desktop.computer.new_log_lines()
        print('--- Pellow log (last 60 lines)')
        print('\n'.join(desktop.computer.log_lines[-60:]))
        return 1
    finally:
        desktop.stop()


if __name__ == '__main__':
    sys.exit(main())
