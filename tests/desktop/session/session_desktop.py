'''One desktop session for the session cases: its own X server with a window
manager, a system bus (mock BlueZ, a logind mock when asked) and a session
bus, a preferences folder, and a real Pellow on them.'''

import json
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, 'tests', 'faults'))

# What a case needs to fail, wait and skip is the fault suite's.
from fault_world import SKIP, CaseFailed, check, wait_until  # noqa: E402,F401
FIXTURES = os.path.join(ROOT, 'tests', 'fixtures')
PYTHON = '/usr/bin/python3'  # Debian's, with python3-dbusmock and python3-xlib
DEVICE = ('AA:BB:CC:00:00:01', 'Pellow Keyboard')
XFCONFD = '/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd'
SESSION_PATH = '/org/freedesktop/login1/session/c1'
# The user xscreensaver runs as: it refuses to lock for root.
LOCKER_USER = 'pellowdesk'
SCREENSHOTS = os.environ.get('PELLOW_DESKTOP_SCREENSHOTS', os.path.join(ROOT, 'build', 'screenshots', 'desktop'))

BUS_CONFIG = '''<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:path={path}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
'''


class Skipped(Exception):
    pass


def need_programs(*names):
    missing = [name for name in names if not shutil.which(name)]
    if missing:
        raise Skipped('not installed: ' + ', '.join(missing))


def locker_user():
    '''A plain user for lockers that refuse root, made once.'''
    if os.geteuid() != 0:
        raise Skipped('running a locker as another user needs root')
    try:
        pwd.getpwnam(LOCKER_USER)
    except KeyError:
        # Two cases at once may both add it: the one that loses finds it there.
        subprocess.run(['useradd', '-m', '-s', '/bin/sh', LOCKER_USER], stderr=subprocess.DEVNULL)
        pwd.getpwnam(LOCKER_USER)
    return LOCKER_USER


class Desktop:
    def __init__(self, pellow):
        self.pellow = pellow
        self.work = tempfile.mkdtemp(prefix='pellow-session-')
        os.chmod(self.work, 0o755)
        for sub in ('config', 'runtime', 'home'):
            os.makedirs(os.path.join(self.work, sub), mode=0o700)
        self.processes = []
        self.pellow_process = None
        self.log_path = os.path.join(self.work, 'pellow.log')
        self.env = {key: value for key, value in os.environ.items()
                    if key not in ('DISPLAY', 'WAYLAND_DISPLAY', 'XDG_SESSION_ID', 'XDG_SESSION_TYPE')}
        self.env.update({
            'DBUS_SYSTEM_BUS_ADDRESS': f'unix:path={self.work}/system_bus',
            'DBUS_SESSION_BUS_ADDRESS': f'unix:path={self.work}/session_bus',
            'XDG_CONFIG_HOME': os.path.join(self.work, 'config'),
            'XDG_RUNTIME_DIR': os.path.join(self.work, 'runtime'),
            'HOME': os.path.join(self.work, 'home'),
            'QT_QPA_PLATFORM': 'xcb',
            'LANG': 'C.UTF-8',
        })
        self.display = None

    # --- processes

    def spawn(self, command, log=None, user=None):
        out = open(log, 'a') if log else subprocess.DEVNULL
        if user:
            command = ['runuser', '-u', user, '--', 'env', f'DISPLAY={self.display}',
                       f'HOME={pwd.getpwnam(user).pw_dir}'] + command
        process = subprocess.Popen(command, env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                   start_new_session=True)
        self.processes.append(process)
        return process

    def call(self, *command, timeout=30):
        return subprocess.run(list(command), env=self.env, capture_output=True, text=True, timeout=timeout)

    def end(self, process):
        if process.poll() is None:
            try:
                os.killpg(process.pid, 15)
            except ProcessLookupError:
                pass
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, 9)
            process.wait()

    def stop(self):
        if self.pellow_process:
            self.end(self.pellow_process)
        for process in reversed(self.processes):
            self.end(process)
        subprocess.run(['rm', '-rf', self.work])

    # --- buses

    def start_buses(self):
        for kind, name in (('system', 'system_bus'), ('session', 'session_bus')):
            config = os.path.join(self.work, f'{name}.conf')
            with open(config, 'w') as f:
                f.write(BUS_CONFIG.format(kind=kind, path=os.path.join(self.work, name)))
            self.spawn(['dbus-daemon', '--nofork', f'--config-file={config}'])
        wait_until('the buses', lambda: all(os.path.exists(os.path.join(self.work, name))
                                            for name in ('system_bus', 'session_bus')), 10)

    def has_name(self, bus, name):
        result = self.call('dbus-send', f'--{bus}', '--print-reply', '--dest=org.freedesktop.DBus',
                           '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', f'string:{name}')
        return 'true' in result.stdout

    def wait_for_name(self, bus, name, limit=15):
        wait_until(f'{name} on the {bus} bus', lambda: self.has_name(bus, name), limit)

    def mock_call(self, bus, service, path, interface, method, *args):
        result = self.call('dbus-send', f'--{bus}', '--print-reply=literal', f'--dest={service}', path,
                           f'{interface}.{method}', *args)
        check(result.returncode == 0, f'{service} {method} failed: {result.stderr.strip()}')
        return result.stdout

    def start_bluez(self):
        '''Mock BlueZ with one keyboard in range, on an air of its own.'''
        self.spawn([PYTHON, '-m', 'dbusmock', '--template', os.path.join(FIXTURES, 'bluez', 'pellow_bluez.py')])
        self.wait_for_name('system', 'org.bluez')
        mock = lambda method, *args: self.mock_call('system', 'org.bluez', '/', 'org.bluez.Mock', method, *args)
        mock('AddAdapter', 'string:hci0', 'string:desk')
        mock('JoinAir', f'string:{self.work}/air.json', 'string:Desk')
        mock('AddDeviceOnDiscovery', 'string:hci0', f'string:{DEVICE[0]}', f'string:{DEVICE[1]}')

    def start_logind(self):
        '''A logind mock with Pellow's session c1.'''
        self.spawn([PYTHON, '-m', 'dbusmock', '--template', 'logind'])
        self.wait_for_name('system', 'org.freedesktop.login1')
        self.mock_call('system', 'org.freedesktop.login1', '/org/freedesktop/login1', 'org.freedesktop.DBus.Mock',
                       'AddSession', 'string:c1', 'string:seat0', 'uint32:0', 'string:root', 'boolean:true')
        self.env['XDG_SESSION_ID'] = 'c1'

    def emit_session_signal(self, name):
        self.mock_call('system', 'org.freedesktop.login1', SESSION_PATH, 'org.freedesktop.DBus.Mock', 'EmitSignal',
                       'string:org.freedesktop.login1.Session', f'string:{name}', 'string:', 'array:string:')

    # --- the display

    def start_display(self, server='xvfb', window_manager='openbox'):
        '''Xvfb, or Xorg with its dummy driver where a program needs what Xvfb
        lacks (gamma ramps), then the window manager on it: openbox, or xfwm4
        with xfconfd and Xfce's stock settings (it binds Control+Alt+D).'''
        read_end, write_end = os.pipe()
        if server == 'xvfb':
            command = ['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x768x24', '-nolisten', 'tcp']
        else:
            if os.geteuid() != 0:
                raise Skipped('Xorg with the dummy driver needs root')
            command = ['Xorg', '-displayfd', str(write_end), '-config', os.path.join(HERE, 'dummy-xorg.conf'),
                       '-noreset', '-nolisten', 'tcp', '-novtswitch', '-sharevts',
                       '-logfile', os.path.join(self.work, 'xorg.log')]
        process = subprocess.Popen(command, env=self.env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        self.processes.append(process)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        check(number.isdigit(), f'{command[0]} gave no display number')
        self.display = f':{number}'
        self.env['DISPLAY'] = self.display
        if window_manager == 'xfwm4':
            self.spawn([XFCONFD])
            self.wait_for_name('session', 'org.xfce.Xfconf')
            self.window_manager = self.spawn(['xfwm4', '--compositor=off'], log=os.path.join(self.work, 'xfwm4.log'))
        else:
            self.window_manager = self.spawn(['openbox'], log=os.path.join(self.work, 'openbox.log'))
        try:
            wait_until(window_manager, self.window_manager_runs, 20)
        except CaseFailed as failure:
            with open(os.path.join(self.work, f'{window_manager}.log'), errors='replace') as f:
                raise CaseFailed(f'{failure}\n--- {window_manager}:\n{f.read()[-2000:]}')

    def window_manager_runs(self):
        result = self.call('xprop', '-root', '_NET_SUPPORTING_WM_CHECK', timeout=5)
        return result.returncode == 0 and 'window id' in result.stdout

    def screenshot(self, name):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        path = os.path.join(SCREENSHOTS, name + '.png')
        result = self.call('import', '-display', self.display, '-window', 'root', path)
        check(result.returncode == 0, f'screenshot failed: {result.stderr.strip()}')
        return path

    # --- Pellow

    def write_preferences(self, **extra):
        values = {
            'didConfigureLaunchAtLoginDefault': True,
            'managedDeviceAddresses': [DEVICE[0]],
            'deviceNames': {DEVICE[0]: DEVICE[1]},
            'transportMode': 'bonjour',
        }
        values.update(extra)
        path = os.path.join(self.work, 'config', 'pellow', 'quendal.pellow.app.macos.json')
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as f:
            json.dump(values, f, indent=2)

    def start_pellow(self):
        self.pellow_process = subprocess.Popen([self.pellow], env=self.env, stdout=open(self.log_path, 'a'),
                                               stderr=subprocess.STDOUT, start_new_session=True)

    def log(self):
        try:
            with open(self.log_path, errors='replace') as f:
                return f.read()
        except FileNotFoundError:
            return ''

    def logged(self, text):
        return text in self.log()

    def wait_for_log(self, text, limit=30):
        wait_until(f'the log line "{text}"\n--- log:\n{self.log()[-3000:]}', lambda: self.logged(text), limit)

    def status(self):
        result = self.call(self.pellow, '--status', timeout=10)
        return result.stdout if result.returncode == 0 else ''

    def wait_for_devices_here(self):
        '''Pellow's launch auto-connect brings the keyboard here.'''
        self.wait_for_log('Connect: SUCCESS', 40)
