#!/usr/bin/python3
'''Pellow in real desktop sessions: lockers, notification servers and another
client holding the hotkey. One case per run:

    session_suite.py --list
    session_suite.py <pellow executable> <case>

Exit 0 on success, 1 on failure, 77 when the case cannot run here.'''

import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from session_desktop import (  # noqa: E402
    HERE, PYTHON, ROOT, SKIP, XFCONFD, CaseFailed, Desktop, Skipped, check, locker_user, need_programs, wait_until)

LOCK_RELEASE = 'Screen lock: releasing devices so the other Mac can take over'
# The release comes 20 s after the lock; this leaves room for a busy machine.
RELEASE_LIMIT = 45


def with_devices_here(desktop, server='xvfb'):
    desktop.start_buses()
    desktop.start_display(server)
    desktop.start_bluez()
    desktop.write_preferences()


def released(desktop):
    desktop.wait_for_log(LOCK_RELEASE, RELEASE_LIMIT)
    wait_until('the released state', lambda: 'Last result: Screen lock: released' in desktop.status(), 15)


def seen_once(desktop, line):
    check(desktop.log().count(line) == 1, f'"{line}" logged {desktop.log().count(line)} times')


def gnome_screensaver_lock_releases(desktop):
    '''gnome-screensaver locks (Xorg: under Xvfb its fade crashes it a
    second after it locked); Pellow sees the lock once and releases.'''
    need_programs('gnome-screensaver', 'gnome-screensaver-command', 'Xorg')
    with_devices_here(desktop, server='xorg')
    desktop.spawn(['gnome-screensaver'], log=os.path.join(desktop.work, 'gnome-screensaver.log'))
    desktop.wait_for_name('session', 'org.gnome.ScreenSaver')
    desktop.start_pellow()
    desktop.wait_for_devices_here()
    result = desktop.call('gnome-screensaver-command', '-l')
    check(result.returncode == 0, f'gnome-screensaver-command -l: {result.stdout}{result.stderr}')
    desktop.wait_for_log('Screen lock seen: org.gnome.ScreenSaver', 10)
    desktop.screenshot('gnome-screensaver-locked')
    check(LOCK_RELEASE not in desktop.log(), 'released at once, not 20 s after the lock')
    released(desktop)
    check(desktop.has_name('session', 'org.gnome.ScreenSaver'), 'gnome-screensaver ended while locked')
    seen_once(desktop, 'Screen lock seen:')
    check('Screen unlock seen' not in desktop.log(), 'an unlock was seen while locked')


def logind_session_signals_lock_and_release(desktop):
    '''A locker that speaks only through logind: Lock and Unlock, then a Lock held.'''
    with_devices_here(desktop)
    desktop.start_logind()
    desktop.start_pellow()
    desktop.wait_for_devices_here()
    desktop.wait_for_log('Auto-release: using lock and display inactivity', 10)
    desktop.emit_session_signal('Lock')
    desktop.wait_for_log('Screen lock seen: logind Lock', 10)
    desktop.emit_session_signal('Unlock')
    desktop.wait_for_log('Screen unlock seen: logind Unlock', 10)

    desktop.emit_session_signal('Lock')
    desktop.emit_session_signal('Lock')  # asked again: the same lock
    wait_until('the second lock', lambda: desktop.log().count('Screen lock seen: logind Lock') == 2, 10)
    released(desktop)
    check(desktop.log().count('Screen lock seen:') == 2, 'a repeated Lock was seen as a new lock')


def xscreensaver(desktop):
    need_programs('xscreensaver', 'xscreensaver-command')
    user = locker_user()
    with_devices_here(desktop)
    locker = desktop.spawn(['xscreensaver', '-no-splash'], log=os.path.join(desktop.work, 'xscreensaver.log'),
                           user=user)
    wait_until('xscreensaver', lambda: desktop.call('xscreensaver-command', '-time').returncode == 0, 15)
    desktop.start_pellow()
    desktop.wait_for_devices_here()
    # The watch is running once xscreensaver lists it as a client; a short pause does.
    time.sleep(1)
    result = desktop.call('xscreensaver-command', '-lock')
    check(result.returncode == 0, f'xscreensaver-command -lock: {result.stdout}{result.stderr}')
    desktop.wait_for_log('Screen lock seen: xscreensaver', 15)
    return locker


def xscreensaver_watch_lock_releases(desktop):
    xscreensaver(desktop)
    desktop.screenshot('xscreensaver-locked')
    released(desktop)
    seen_once(desktop, 'Screen lock seen:')


def xscreensaver_ending_while_locked_is_an_unlock(desktop):
    locker = xscreensaver(desktop)
    desktop.end(locker)
    desktop.wait_for_log('Screen unlock seen: xscreensaver is gone', 10)
    # Past the 20 s after the lock: nothing is released.
    time.sleep(25)
    check(LOCK_RELEASE not in desktop.log(), 'released although the locker had gone')
    check('State: thisMac' in desktop.status(), f'devices left: {desktop.status()}')


def dunst_shows_the_take_over_with_its_icon(desktop):
    need_programs('dunst', 'dunstctl')
    with_devices_here(desktop)
    config = os.path.join(desktop.work, 'dunstrc')
    # The folder of Pellow's icon as installed (hicolor/scalable/apps/pellow.svg).
    with open(config, 'w') as f:
        f.write('[global]\n'
                f'    icon_path = {ROOT}/src/ui/icons\n'
                '    max_icon_size = 48\n'
                '    geometry = "400x5-20+20"\n'
                '    origin = top-right\n'
                '    offset = 20x20\n'
                '    font = DejaVu Sans 11\n')
    desktop.spawn(['dunst', '-config', config], log=os.path.join(desktop.work, 'dunst.log'))
    desktop.wait_for_name('session', 'org.freedesktop.Notifications')
    desktop.start_pellow()
    desktop.wait_for_devices_here()

    def shown():
        result = desktop.call('dunstctl', 'history')
        if result.returncode != 0:
            return []
        return json.loads(result.stdout)['data'][0]

    # dunst keeps a notification out of its history while it is on screen.
    time.sleep(1.5)
    desktop.screenshot('dunst-take-over')
    desktop.call('dunstctl', 'close-all')
    wait_until('the notification in dunst\'s history', lambda: shown(), 10)
    notification = shown()[0]
    summary = notification['summary']['data']
    check(summary.startswith('Keyboard moved to '), f'summary: {summary}')
    check(notification['appname']['data'] == 'Pellow', f'appname: {notification["appname"]}')
    icon = notification['icon_path']['data']
    check(icon == f'{ROOT}/src/ui/icons/pellow.svg', f'icon_path: {icon!r}')


def icon_colour_spots(path, crop):
    '''Pixels of the picture's region that have the blue-green of Pellow's icon.'''
    text = subprocess.run(['convert', path, '-crop', crop, '+repage', 'txt:-'], capture_output=True,
                          text=True).stdout
    count = 0
    for line in text.splitlines()[1:]:
        red, green, blue = (int(v) for v in line.partition(':')[2].split('(')[1].split(')')[0].split(',')[:3])
        if red < 90 and green > 110 and blue > 150:
            count += 1
    return count


def xfce4_notifyd_shows_the_take_over_with_its_icon(desktop):
    '''xfce4-notifyd finds the icon by its name in the hicolor theme, laid out
    as an installation lays it out.'''
    server = '/usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd'
    need_programs(server, 'convert')
    with_devices_here(desktop)
    icons = os.path.join(desktop.work, 'share', 'icons', 'hicolor', 'scalable', 'apps')
    os.makedirs(icons)
    shutil.copy(os.path.join(ROOT, 'src', 'ui', 'icons', 'pellow.svg'), icons)
    desktop.env['XDG_DATA_DIRS'] = f'{desktop.work}/share:/usr/local/share:/usr/share'
    desktop.spawn([server], log=os.path.join(desktop.work, 'xfce4-notifyd.log'))
    desktop.wait_for_name('session', 'org.freedesktop.Notifications')
    desktop.start_pellow()
    desktop.wait_for_devices_here()
    time.sleep(1.5)
    path = desktop.screenshot('xfce4-notifyd-take-over')
    check(icon_colour_spots(path, '400x120+624+0') > 200, 'no icon of Pellow in the notification')


def popover_window(desktop):
    result = desktop.call('xdotool', 'search', '--onlyvisible', '--class', 'pellow')
    windows = result.stdout.split()
    for window in windows:
        geometry = desktop.call('xdotool', 'getwindowgeometry', '--shell', window).stdout
        values = dict(line.split('=') for line in geometry.split())
        # A window that closed since the search has no geometry.
        if int(values.get('WIDTH', 0)) >= 250:
            return {key: int(values[key]) for key in ('X', 'Y', 'WIDTH', 'HEIGHT')}
    return None


def orange_badge(desktop, name, popover):
    '''Where the header shows orange (the struck-through badge), if it does.'''
    path = desktop.screenshot(name)
    crop = f'{popover["WIDTH"]}x48+{popover["X"]}+{popover["Y"]}'
    text = subprocess.run(['convert', path, '-crop', crop, '+repage', 'txt:-'], capture_output=True,
                          text=True).stdout
    spots = []
    for line in text.splitlines()[1:]:
        place, _, rest = line.partition(':')
        red, green, blue = (int(v) for v in rest.split('(')[1].split(')')[0].split(',')[:3])
        if red > 180 and 60 < green < 170 and blue < 90:
            x, y = (int(v) for v in place.split(','))
            spots.append((popover['X'] + x, popover['Y'] + y))
    return spots


def grabbing_client(desktop):
    holder = subprocess.Popen([PYTHON, os.path.join(HERE, 'grab_key.py')], env=desktop.env,
                              stdout=subprocess.PIPE, text=True, start_new_session=True)
    desktop.processes.append(holder)
    check(holder.stdout.readline().strip() == 'grabbed', 'the other client could not grab the key')
    return holder


def hotkey_taken_shows_on_the_badge(desktop, window_manager='openbox', name='hotkey-taken'):
    '''Another client holds Control+Alt+D: the badge says so, and a popover
    opened after the key came free takes it.'''
    need_programs('xdotool', 'convert')
    desktop.start_buses()
    desktop.start_display(window_manager=window_manager)
    desktop.start_bluez()
    desktop.write_preferences()
    holder = desktop.window_manager if window_manager == 'xfwm4' else grabbing_client(desktop)
    desktop.call('xdotool', 'mousemove', '700', '40')
    desktop.start_pellow()
    desktop.wait_for_log('Global hotkey registration failed: 3', 20)

    desktop.call(desktop.pellow, timeout=10)  # a second start opens the popover
    wait_until('the popover', lambda: popover_window(desktop), 10)
    popover = popover_window(desktop)
    time.sleep(0.5)
    spots = orange_badge(desktop, f'{name}-popover', popover)
    check(spots, 'the key badge is not marked unavailable')
    x = sum(s[0] for s in spots) // len(spots)
    y = sum(s[1] for s in spots) // len(spots)
    desktop.call('xdotool', 'mousemove', str(x), str(y))
    time.sleep(1.5)
    desktop.screenshot(f'{name}-tooltip')
    check(desktop.log().count('Global hotkey registration failed: 3') == 1,
          'the same failure was logged again at the retry')

    desktop.end(holder)
    desktop.call('xdotool', 'key', 'Escape')
    wait_until('the popover to close', lambda: not popover_window(desktop), 10)
    desktop.call(desktop.pellow, timeout=10)
    desktop.wait_for_log('Global hotkey registered: 0', 10)
    wait_until('the popover', lambda: popover_window(desktop), 10)
    time.sleep(0.5)
    check(not orange_badge(desktop, f'{name}-free-popover', popover_window(desktop)),
          'the badge still says unavailable')


def hotkey_taken_by_xfwm4_shows_on_the_badge(desktop):
    '''Stock Xfce: xfwm4 binds Control+Alt+D to "show desktop".'''
    need_programs('xfwm4', XFCONFD)
    hotkey_taken_shows_on_the_badge(desktop, 'xfwm4', 'hotkey-taken-by-xfwm4')


CASES = {
    'gnome_screensaver_lock_releases': gnome_screensaver_lock_releases,
    'logind_session_signals_lock_and_release': logind_session_signals_lock_and_release,
    'xscreensaver_watch_lock_releases': xscreensaver_watch_lock_releases,
    'xscreensaver_ending_while_locked_is_an_unlock': xscreensaver_ending_while_locked_is_an_unlock,
    'dunst_shows_the_take_over_with_its_icon': dunst_shows_the_take_over_with_its_icon,
    'xfce4_notifyd_shows_the_take_over_with_its_icon': xfce4_notifyd_shows_the_take_over_with_its_icon,
    'hotkey_taken_shows_on_the_badge': hotkey_taken_shows_on_the_badge,
    'hotkey_taken_by_xfwm4_shows_on_the_badge': hotkey_taken_by_xfwm4_shows_on_the_badge,
}


def main():
    if sys.argv[1:] == ['--list']:
        print(';'.join(CASES), end='')
        return 0
    pellow, name = sys.argv[1], sys.argv[2]
    need = [p for p in ('Xvfb', 'openbox', 'dbus-daemon', 'xprop', 'import') if not any(
        os.access(os.path.join(d, p), os.X_OK) for d in os.environ.get('PATH', '').split(':'))]
    if need:
        print(f'skipped: not installed: {", ".join(need)}')
        return SKIP
    desktop = Desktop(pellow)
    try:
        CASES[name](desktop)
    except Skipped as reason:
        print(f'skipped: {reason}')
        return SKIP
    except CaseFailed as failure:
        print(f'FAILED: {failure}')
        print('--- Pellow log (end):')
        print(desktop.log()[-4000:])
        return 1
    finally:
        desktop.stop()
    print('passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
