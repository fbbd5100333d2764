'''One computer's desktop for the desktop cases: the buses, mock BlueZ and
Pellow of the two-computer simulation, on an X server of its own with a real
window manager and tray host from Debian, and the tools to look at it and
click it as a person would.'''

import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'scripts', 'simulation'))

from simulation import PYTHON, Computer, Network, preferences  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, 'tests', 'faults'))
from fault_world import CaseFailed, check, wait_until  # noqa: E402,F401

SKIP = 77
DEVICES = [('AA:BB:CC:00:00:01', 'Pellow Keyboard'), ('AA:BB:CC:00:00:02', 'Pellow Trackpad')]
SCREEN = (1024, 600)


def unsupported_reason():
    reason = Network.unsupported_reason()
    if reason:
        return reason
    for program in ('Xvfb', 'xdpyinfo', 'xdotool', 'xprop', 'import', 'convert', 'openbox', 'tint2', 'xfwm4',
                    'xfce4-panel', 'gnome-screensaver', 'sway', 'waybar', 'grim', 'runuser', 'useradd'):
        if not shutil.which(program):
            return f'{program} is not installed'
    return ''


# Colours of the panels: light and dark.
SHADES = {'light': '#ececec', 'dark': '#202020'}


def relative_luminance(rgb):
    def channel(value):
        value /= 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    la, lb = relative_luminance(a), relative_luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


class Picture:
    '''A PNG read back through ImageMagick as rows of RGB triples.'''

    def __init__(self, path):
        size = subprocess.run(['identify', '-format', '%w %h', path], capture_output=True, text=True,
                              check=True).stdout.split()
        self.width, self.height = int(size[0]), int(size[1])
        raw = subprocess.run(['convert', path, '-depth', '8', 'rgb:-'], capture_output=True, check=True).stdout
        self.pixels = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]

    def at(self, x, y):
        return self.pixels[y * self.width + x]

    def background(self):
        '''The most common colour: the panel's own.'''
        counts = {}
        for pixel in self.pixels:
            counts[pixel] = counts.get(pixel, 0) + 1
        return max(counts, key=counts.get)

    def ink(self, background, ratio):
        '''The pixels that stand out from the background by at least ratio.'''
        return [(i % self.width, i // self.width) for i, pixel in enumerate(self.pixels)
                if contrast(pixel, background) >= ratio]


class Desktop:
    '''A computer with its display, window manager, tray host and Pellow.'''

    def __init__(self, pellow, shots, x11=True):
        self.pellow = pellow
        self.shots = shots
        self.work = tempfile.mkdtemp(prefix='pellow-desktop-')
        os.chmod(self.work, 0o755)
        self.network = Network(self.work)
        self.computer = Computer(self.network, 1, 'Desk', ROOT)
        self.computer.start_services(os.path.join(self.work, 'air.json'), DEVICES)
        self.computer.write_preferences(preferences(DEVICES))
        self.env = self.computer.env
        # The tray's symbolic icons where an installation puts them, for Pellow and the panel.
        share = os.path.join(self.work, 'share')
        icons = os.path.join(share, 'icons', 'hicolor', 'symbolic', 'apps')
        os.makedirs(icons)
        folder = os.path.join(ROOT, 'src', 'ui', 'icons', 'symbolic')
        for name in os.listdir(folder):
            shutil.copy(os.path.join(folder, name), icons)
        self.env['XDG_DATA_DIRS'] = f'{share}:/usr/share'
        self.user = None
        self.user_processes = []
        if x11:
            self.start_display()

    def start_display(self):
        '''Xvfb on a display number of its own. The servers of cases that run
        side by side, each in its own network namespace, share /tmp but not
        their abstract sockets, so they take their numbers one at a time.'''
        with open('/tmp/pellow-desktop-displays.lock', 'w') as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            for number in range(60, 260):
                if os.path.exists(f'/tmp/.X{number}-lock') or os.path.exists(f'/tmp/.X11-unix/X{number}'):
                    continue
                server = self.computer.spawn(['Xvfb', f':{number}', '-screen', '0', f'{SCREEN[0]}x{SCREEN[1]}x24',
                                              '-nolisten', 'tcp'], private_run=False)
                self.env.update({'DISPLAY': f':{number}', 'QT_QPA_PLATFORM': 'xcb'})
                end = time.monotonic() + 10
                while server.poll() is None and time.monotonic() < end:
                    if self.owns_display(number, server) and self.call('xdpyinfo').returncode == 0:
                        self.call('dbus-update-activation-environment', 'DISPLAY', 'XDG_CONFIG_HOME', 'HOME',
                                  'XDG_RUNTIME_DIR', 'XDG_DATA_DIRS')
                        return
                    time.sleep(0.05)
        raise CaseFailed('no X display could be started')

    @staticmethod
    def owns_display(number, server):
        '''The display's lock names this server: another case's may have won it.'''
        try:
            with open(f'/tmp/.X{number}-lock') as f:
                return int(f.read().strip() or 0) == server.pid
        except (OSError, ValueError):
            return False

    def spawn(self, *command, log=None):
        return self.computer.spawn(list(command), log=log and os.path.join(self.work, log), private_run=False)

    def call(self, *command, timeout=30):
        return self.computer.call(*command, timeout=timeout)

    # Tray hosts.

    def start_tint2(self, shade):
        self.start_window_manager('openbox')
        rc = os.path.join(self.work, 'tint2rc')
        with open(rc, 'w') as f:
            f.write('rounded = 0\nborder_width = 0\n'
                    f'background_color = {SHADES[shade]} 100\nborder_color = #000000 0\n'
                    'panel_items = S\npanel_background_id = 1\npanel_position = top right horizontal\n'
                    'panel_size = 160 30\npanel_padding = 8 0 8\ndisable_transparency = 1\n'
                    'systray_icon_size = 22\nsystray_padding = 4 4 4\n')
        self.spawn('tint2', '-c', rc, log='tint2.log')
        wait_until('tint2 holds the tray', self.tray_owned, 20)

    def start_xfce4_panel(self, shade):
        self.start_window_manager('xfwm4', '--compositor=off')
        folder = os.path.join(self.env['XDG_CONFIG_HOME'], 'xfce4', 'xfconf', 'xfce-perchannel-xml')
        os.makedirs(folder, exist_ok=True)
        red, green, blue = (int(SHADES[shade][i:i + 2], 16) / 255 for i in (1, 3, 5))
        with open(os.path.join(folder, 'xfce4-panel.xml'), 'w') as f:
            f.write(f'''<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="{'true' if shade == 'dark' else 'false'}"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="{red}"/><value type="double" value="{green}"/>
        <value type="double" value="{blue}"/><value type="double" value="1"/>
      </property>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/><value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
''')
        self.spawn('xfce4-panel', log='xfce4-panel.log')
        self.computer.wait_for_name('session', 'org.kde.StatusNotifierWatcher')

    def start_window_manager(self, *command):
        # Now and then one fails to open a display that has just come up: it is started again.
        for _ in range(3):
            manager = self.spawn(*command, log=command[0] + '.log')
            end = time.monotonic() + 10
            while manager.poll() is None and time.monotonic() < end:
                if self.wm_running():
                    return
                time.sleep(0.05)
        raise CaseFailed(f'{command[0]} does not run')

    # Wayland: sway refuses to run as root, so sway, waybar and Pellow run as
    # a user of their own, on that user's session bus.

    def start_sway(self, shade):
        self.user = 'pellow-desktop'
        if subprocess.run(['id', self.user], capture_output=True).returncode != 0:
            subprocess.run(['useradd', '--system', '--create-home', self.user], check=True, capture_output=True)
        home = os.path.join(self.work, 'wayland')
        os.makedirs(os.path.join(home, 'runtime'), mode=0o700)
        os.makedirs(os.path.join(home, 'config', 'waybar'))
        with open(os.path.join(home, 'config', 'waybar', 'config'), 'w') as f:
            f.write('{"layer": "top", "position": "top", "height": 30, "modules-right": ["tray"],'
                    ' "tray": {"icon-size": 22}}')
        text = {'light': '#202020', 'dark': '#f0f0f0'}[shade]
        with open(os.path.join(home, 'config', 'waybar', 'style.css'), 'w') as f:
            f.write(f'* {{ border: none; }} window#waybar {{ background: {SHADES[shade]}; color: {text}; }}')
        with open(os.path.join(home, 'sway.conf'), 'w') as f:
            f.write(f'output HEADLESS-1 resolution {SCREEN[0]}x{SCREEN[1]}\nbar {{\n  swaybar_command waybar\n}}\n')
        # Pellow's preferences and home become the user's.
        for folder in (os.path.join(self.computer.dir, 'config'), os.path.join(self.computer.dir, 'home'), home):
            subprocess.run(['chown', '-R', self.user, folder], check=True)
        bus = os.path.join(home, 'bus')
        self.env.update({'XDG_RUNTIME_DIR': os.path.join(home, 'runtime'), 'DBUS_SESSION_BUS_ADDRESS': f'unix:path={bus}',
                         'WLR_BACKENDS': 'headless', 'WLR_LIBINPUT_NO_DEVICES': '1', 'WLR_RENDERER': 'pixman',
                         'WAYLAND_DISPLAY': 'wayland-1', 'QT_QPA_PLATFORM': 'wayland'})
        self.as_user(['dbus-daemon', '--session', '--nofork', f'--address=unix:path={bus}'])
        wait_until('the session bus', lambda: os.path.exists(bus), 10)
        self.as_user(['sway', '-c', os.path.join(home, 'sway.conf')], log='sway.log',
                     extra={'XDG_CONFIG_HOME': os.path.join(home, 'config')})
        wait_until('waybar holds the tray', lambda: 'true' in self.as_user(
            ['dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
             'org.freedesktop.DBus.NameHasOwner', 'string:org.kde.StatusNotifierWatcher'], wait=True), 30)

    def as_user(self, command, log=None, extra=None, wait=False):
        environment = dict(self.env, **(extra or {}))
        full = ['runuser', '-u', self.user, '--', 'env', '-i', *[f'{k}={v}' for k, v in environment.items()],
                *command]
        if wait:
            return subprocess.run(full, capture_output=True, text=True, timeout=30, cwd='/').stdout
        out = open(os.path.join(self.work, log), 'a') if log else subprocess.DEVNULL
        process = subprocess.Popen(full, stdout=out, stderr=subprocess.STDOUT, start_new_session=True, cwd='/')
        self.user_processes.append(process)
        return process

    def tray_owned(self):
        screen = self.env['DISPLAY'].split('.')[1] if '.' in self.env['DISPLAY'] else '0'
        return self.xlib(f'print(d.get_selection_owner(d.intern_atom("_NET_SYSTEM_TRAY_S{screen}")).id)') not in (
            '', '0')

    def wm_running(self):
        return self.xlib('print(d.screen().root.get_full_property(d.intern_atom("_NET_SUPPORTING_WM_CHECK"), 0) '
                         'is not None)') == 'True'

    def xlib(self, code):
        result = self.call(PYTHON, '-c', 'from Xlib import display; d = display.Display()\n' + code)
        return result.stdout.strip()

    # Pellow.

    def start_pellow(self):
        if self.user:
            self.computer.pellow = self.as_user([self.pellow], log=os.path.relpath(self.computer.log_path, self.work))
        else:
            self.computer.start_pellow(self.pellow)

    def logged(self, text):
        self.computer.new_log_lines()
        return self.computer.log_contains(text)

    def geometry(self, window):
        shape = self.call('xdotool', 'getwindowgeometry', '--shell', window).stdout
        values = dict(line.split('=', 1) for line in shape.split())
        return tuple(int(values.get(key, 0)) for key in ('X', 'Y', 'WIDTH', 'HEIGHT'))

    def popover(self):
        '''The shown popover's window geometry (x, y, width, height), or None.'''
        for window in self.call('xdotool', 'search', '--onlyvisible', '--name', '^Pellow$').stdout.split():
            if self.geometry(window)[2] >= 250:
                return self.geometry(window)
        return None

    def menu(self):
        '''A shown pop-up menu's window geometry, or None.'''
        for window in self.call('xdotool', 'search', '--onlyvisible', '--name', '.').stdout.split():
            kind = self.call('xprop', '-id', window, '_NET_WM_WINDOW_TYPE').stdout
            if '_NET_WM_WINDOW_TYPE_POPUP_MENU' in kind:
                return self.geometry(window)
        return None

    def settled(self):
        '''Pellow has handled what reached it before: its command line answers from its main thread.'''
        check(self.call(self.pellow, '--status', timeout=10).returncode == 0, 'Pellow does not answer')

    # Looking and clicking.

    def screenshot(self, name, area=None):
        path = os.path.join(self.shots, name + '.png')
        if self.user:
            x, y, w, h = area
            self.as_user(['grim', '-g', f'{x},{y} {w}x{h}', os.path.join(self.work, 'wayland', 'shot.png')], wait=True)
            shutil.copy(os.path.join(self.work, 'wayland', 'shot.png'), path)
            return path
        command = ['import', '-window', 'root']
        if area:
            x, y, w, h = area
            command += ['-crop', f'{w}x{h}+{x}+{y}', '+repage']
        result = self.call(*command, path)
        check(result.returncode == 0, f'no screenshot: {result.stderr.strip()}')
        return path

    def click(self, x, y, button=1, repeat=1):
        self.call('xdotool', 'mousemove', str(x), str(y), 'click', '--repeat', str(repeat), '--delay', '80',
                  str(button))

    def key(self, name):
        self.call('xdotool', 'key', name)

    def stop(self):
        for process in reversed(self.user_processes):
            if process.poll() is None:
                os.killpg(process.pid, 15)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    os.killpg(process.pid, 9)
                    process.wait()
        self.computer.stop()
        self.network.stop()
        # PELLOW_KEEP=1 keeps the work folder (logs, configuration) for a look.
        if not os.environ.get('PELLOW_KEEP'):
            subprocess.run(['rm', '-rf', self.work])
