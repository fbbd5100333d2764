'''The parts of the two-computer simulation: the network of namespaces, one
computer with its buses, daemons and Pellow process, and the narrator that
turns what happens into a short transcript.'''

import base64
import contextlib
import datetime
import json
import os
import random
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib


# Debian's python3, which has python3-dbusmock.
PYTHON = '/usr/bin/python3'
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class SimulationError(Exception):
    '''A part of the simulation that could not be set up or driven.'''


def fail(message):
    raise SimulationError(message)


class Interrupts:
    '''SIGINT, SIGTERM and SIGHUP end a run as KeyboardInterrupt, but never
    between making a process or namespace and recording it: whatever exists
    is known to the cleanup.'''

    depth = 0
    pending = False

    @classmethod
    def install(cls):
        # Also when started in the background, where SIGINT comes ignored.
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, cls._arrived)

    @classmethod
    def _arrived(cls, *_):
        if cls.depth:
            cls.pending = True
        else:
            raise KeyboardInterrupt

    @classmethod
    @contextlib.contextmanager
    def held(cls):
        cls.depth += 1
        try:
            yield
        finally:
            cls.depth -= 1
            if not cls.depth and cls.pending:
                cls.pending = False
                raise KeyboardInterrupt

    @classmethod
    def ignore(cls):
        '''For the cleanup, which must run to its end.'''
        for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            signal.signal(number, signal.SIG_IGN)


def run(*command):
    result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        fail(f'{" ".join(command)} failed: {result.stderr.strip()}')


def fill(template, path, values):
    with open(template) as f:
        text = f.read()
    for key, value in values.items():
        text = text.replace(f'@{key}@', value)
    with open(path, 'w') as f:
        f.write(text)


def reference_seconds(unix_seconds):
    '''Seconds since 2001-01-01 UTC, as the stored peer list counts dates.'''
    return unix_seconds - 978307200.0


def preferences(devices, identity=None, peer_identity=None, peer_name=None, peer_host=None, **extra):
    '''A computer's preference file: the managed devices, the network
    transport, and the other computer as its saved peer when given, as it
    was saved when last seen (its port then, 1, is long gone).'''
    values = {
        'didConfigureLaunchAtLoginDefault': True,
        'managedDeviceAddresses': [address for address, _ in devices],
        'deviceNames': {address: name for address, name in devices},
        'transportMode': 'bonjour',
    }
    if identity:
        values['peerIdentityID'] = identity
    if peer_identity:
        seen = reference_seconds(time.time() - 3600)
        peer = [{'id': peer_identity, 'name': peer_name, 'host': peer_host, 'port': 1, 'lastUpdated': seen,
                 'isActive': False}]
        values['networkDevices'] = {'$data': base64.b64encode(json.dumps(peer).encode()).decode()}
    values.update(extra)
    return values


class Screen:
    '''Xvfb's frame buffer file (XWD, 32 bits a pixel), read as it is now.'''

    def __init__(self, xwd_path):
        with open(xwd_path, 'rb') as f:
            data = f.read()
        fields = struct.unpack('>25I', data[:100])
        header_size, self.width, self.height = fields[0], fields[4], fields[5]
        byte_order, bits_per_pixel, self.stride, ncolors = fields[7], fields[11], fields[12], fields[19]
        if bits_per_pixel != 32:
            raise ValueError(f'{bits_per_pixel} bits a pixel')
        self.pixels = data[header_size + 12 * ncolors:]
        self.channels = (2, 1, 0) if byte_order == 0 else (1, 2, 3)  # B G R x, or x R G B

    def row(self, y, left=0, right=None):
        '''One row's pixels as R G B bytes.'''
        right = self.width if right is None else right
        line = self.pixels[y * self.stride + left * 4:y * self.stride + right * 4]
        rgb = bytearray(3 * (right - left))
        for i, channel in enumerate(self.channels):
            rgb[i::3] = line[channel::4]
        return bytes(rgb)

    def region(self, box):
        left, top, right, bottom = box
        return b''.join(self.row(y, left, right) for y in range(top, bottom))

    def drawn(self, margin=6):
        '''The box around everything drawn on the black root window, with a margin.'''
        rows = [y for y in range(self.height) if self.row(y).strip(b'\0')]
        if not rows:
            return None
        left, right = self.width, 0
        for y in rows:
            line = self.row(y)
            left = min(left, (len(line) - len(line.lstrip(b'\0'))) // 3)
            right = max(right, (len(line.rstrip(b'\0')) + 2) // 3)
        return (max(left - margin, 0), max(rows[0] - margin, 0), min(right + margin, self.width),
                min(rows[-1] + 1 + margin, self.height))

    def save_png(self, path, box):
        left, top, right, bottom = box
        raw = b''.join(b'\0' + self.row(y, left, right) for y in range(top, bottom))

        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
        with open(path, 'wb') as f:
            f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', right - left, bottom - top, 8, 2, 0, 0, 0))
                    + chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


class Network:
    '''Network namespaces joined by a bridge in a namespace of their own.'''

    def __init__(self, work):
        self.prefix = f'pellow-sim-{os.getpid()}'
        self.bridge = f'{self.prefix}-lan'
        self.namespaces = []
        self.work = work

    @staticmethod
    def unsupported_reason():
        if os.geteuid() != 0:
            return 'needs root to make network namespaces (run as root, or with sudo)'
        for program in ('ip', 'dbus-daemon', 'avahi-daemon', 'unshare'):
            if not shutil.which(program):
                return f'{program} is not installed'
        probe = f'pellow-sim-probe-{os.getpid()}'
        with Interrupts.held():
            allowed = subprocess.run(['ip', 'netns', 'add', probe], capture_output=True).returncode == 0
            subprocess.run(['ip', 'netns', 'del', probe], capture_output=True)
        return '' if allowed else 'this machine does not allow network namespaces'

    def add(self, netns):
        with Interrupts.held():
            self.namespaces.append(netns)
            run('ip', 'netns', 'add', netns)

    def add_host(self, index):
        if not self.namespaces:
            self.add(self.bridge)
            run('ip', '-n', self.bridge, 'link', 'add', 'br0', 'type', 'bridge')
            run('ip', '-n', self.bridge, 'link', 'set', 'br0', 'up')
        netns = f'{self.prefix}-{index}'
        self.add(netns)
        outer = f'veth{index}'
        run('ip', 'link', 'add', outer, 'netns', self.bridge, 'type', 'veth', 'peer', 'name', 'eth0', 'netns', netns)
        run('ip', '-n', self.bridge, 'link', 'set', outer, 'master', 'br0', 'up')
        run('ip', 'netns', 'exec', netns, 'sysctl', '-q', 'net.ipv6.conf.eth0.accept_dad=0')
        run('ip', '-n', netns, 'addr', 'add', f'169.254.10.{index}/16', 'dev', 'eth0')
        run('ip', '-n', netns, 'link', 'set', 'lo', 'up')
        run('ip', '-n', netns, 'link', 'set', 'eth0', 'multicast', 'on', 'up')
        for _ in range(100):
            out = subprocess.run(['ip', '-n', netns, '-6', 'addr', 'show', 'dev', 'eth0'],
                                 capture_output=True, text=True).stdout
            if 'fe80::' in out:
                break
            time.sleep(0.05)
        return netns

    def stop(self):
        for netns in reversed(self.namespaces):
            subprocess.run(['ip', 'netns', 'del', netns], capture_output=True)
        self.namespaces = []


class Computer:
    '''One computer: its namespace, buses, avahi-daemon, mock BlueZ and
    screensaver, its configuration folder and its Pellow process.'''

    def __init__(self, network, index, name, root):
        self.name = name
        self.root = root
        self.dir = os.path.join(network.work, name.lower())
        os.makedirs(self.dir, mode=0o755)
        for sub in ('config', 'runtime', 'home'):
            os.makedirs(os.path.join(self.dir, sub), mode=0o700)
        self.netns = network.add_host(index)
        self.processes = []
        self.pellow = None
        self.log_path = os.path.join(self.dir, 'pellow.log')
        self.log_offset = 0
        self.log_lines = []
        self.env = dict(os.environ)
        self.env.update({
            'DBUS_SYSTEM_BUS_ADDRESS': f'unix:path={self.dir}/system_bus',
            'DBUS_SESSION_BUS_ADDRESS': f'unix:path={self.dir}/session_bus',
            'XDG_CONFIG_HOME': os.path.join(self.dir, 'config'),
            'XDG_RUNTIME_DIR': os.path.join(self.dir, 'runtime'),
            'HOME': os.path.join(self.dir, 'home'),
            'QT_QPA_PLATFORM': 'offscreen',
        })
        for key in ('DISPLAY', 'WAYLAND_DISPLAY', 'XDG_SESSION_ID'):
            self.env.pop(key, None)

    # A program inside this computer's namespace, with its own /run (avahi's
    # fixed paths, no journal) and its own host name.
    def spawn(self, command, log=None, private_run=True):
        inner = 'hostname "$PELLOW_HOST"; ' + ('mount -n -t tmpfs tmpfs /run; ' if private_run else '')
        out = open(log, 'a') if log else subprocess.DEVNULL
        with Interrupts.held():
            process = subprocess.Popen(
                ['ip', 'netns', 'exec', self.netns, 'unshare', '--uts', 'sh', '-c', inner + 'exec "$@"', 'sh']
                + command, env=dict(self.env, PELLOW_HOST=self.name), stdout=out, stderr=subprocess.STDOUT,
                start_new_session=True)
            self.processes.append(process)
        if log:
            out.close()
        return process

    def call(self, *command, timeout=30):
        return subprocess.run(['ip', 'netns', 'exec', self.netns] + list(command), env=self.env,
                              capture_output=True, text=True, timeout=timeout)

    def mock(self, method, *args):
        result = self.call('dbus-send', '--system', '--print-reply=literal', '--dest=org.bluez', '/',
                           f'org.bluez.Mock.{method}', *args)
        if result.returncode != 0:
            fail(f'{self.name}: mock BlueZ {method} failed: {result.stderr.strip()}')

    def has_name(self, bus, name):
        result = self.call('dbus-send', f'--{bus}', '--print-reply', '--dest=org.freedesktop.DBus',
                           '/org/freedesktop/DBus', 'org.freedesktop.DBus.NameHasOwner', f'string:{name}')
        return 'true' in result.stdout

    def wait_for_name(self, bus, name):
        for _ in range(200):
            if self.has_name(bus, name):
                return
            time.sleep(0.05)
        fail(f'{self.name}: {name} did not appear on the {bus} bus')

    def start_services(self, air_file, devices):
        fixtures = os.path.join(self.root, 'tests', 'fixtures')
        fill(os.path.join(fixtures, 'avahi', 'bus.conf.in'), os.path.join(self.dir, 'bus.conf'), {'DIR': self.dir})
        with open(os.path.join(self.dir, 'bus.conf')) as f:
            text = f.read().replace(f'{self.dir}/bus', f'{self.dir}/system_bus')
        with open(os.path.join(self.dir, 'bus.conf'), 'w') as f:
            f.write(text)
        self.spawn(['dbus-daemon', '--nofork', f'--config-file={self.dir}/bus.conf'], private_run=False)
        self.spawn(['dbus-daemon', '--nofork', '--session', f'--address=unix:path={self.dir}/session_bus'],
                   private_run=False)
        for _ in range(100):
            if os.path.exists(f'{self.dir}/system_bus') and os.path.exists(f'{self.dir}/session_bus'):
                break
            time.sleep(0.05)
        fill(os.path.join(fixtures, 'avahi', 'avahi-daemon.conf.in'), os.path.join(self.dir, 'avahi.conf'),
             {'HOST': self.name.lower()})
        self.spawn(['avahi-daemon', '--no-drop-root', '--no-chroot', '-f', os.path.join(self.dir, 'avahi.conf')],
                   log=os.path.join(self.dir, 'avahi.log'))
        self.bluez = self.spawn_bluez()
        self.spawn([PYTHON, '-m', 'dbusmock', '--session', '--template',
                    os.path.join(fixtures, 'desktop', 'freedesktop_screensaver.py')], private_run=False)
        self.spawn([PYTHON, '-m', 'dbusmock', '--session', '--template', 'notification_daemon'],
                   private_run=False)
        self.wait_for_name('system', 'org.freedesktop.Avahi')
        self.wait_for_name('session', 'org.freedesktop.ScreenSaver')
        self.wait_for_name('session', 'org.freedesktop.Notifications')
        self.set_up_bluez(air_file, devices)

    def spawn_bluez(self):
        return self.spawn([PYTHON, '-m', 'dbusmock', '--template',
                           os.path.join(self.root, 'tests', 'fixtures', 'bluez', 'pellow_bluez.py')],
                          private_run=False)

    def set_up_bluez(self, air_file, devices):
        self.wait_for_name('system', 'org.bluez')
        self.mock('AddAdapter', 'string:hci0', f'string:{self.name.lower()}')
        self.mock('JoinAir', f'string:{air_file}', f'string:{self.name}')
        for address, name in devices:
            self.mock('AddDeviceOnDiscovery', 'string:hci0', f'string:{address}', f'string:{name}')

    def restart_bluez(self, air_file, devices, keep_pairings=False):
        '''bluetoothd coming back after it went away: a new one, with the devices
        in range again; with keep_pairings, as the real one does, the devices
        this computer holds come back paired and connected.'''
        for _ in range(200):
            if not self.has_name('system', 'org.bluez'):
                break
            time.sleep(0.05)
        self.bluez = self.spawn_bluez()
        held = []
        if keep_pairings:
            try:
                with open(air_file) as f:
                    held = [address for address, holder in json.load(f).items() if holder == self.name]
            except (OSError, ValueError):
                pass
        self.set_up_bluez(air_file, [(a, n) for a, n in devices if a not in held])
        for address, name in devices:
            if address in held:
                self.mock('AddDevice', 'string:hci0', f'string:{address}', f'string:{name}')
                self.mock('PairDevice', 'string:hci0', f'string:{address}', 'int32:9536')
                self.mock('ConnectDevice', 'string:hci0', f'string:{address}')

    def device_states(self):
        '''Address → (paired, connected) of the devices this computer's BlueZ knows.'''
        result = self.call('dbus-send', '--system', '--print-reply', '--dest=org.bluez', '/',
                           'org.freedesktop.DBus.ObjectManager.GetManagedObjects', timeout=10)
        if result.returncode != 0:
            return None
        states = {}
        for part in result.stdout.split('object path "')[1:]:
            address = re.search(r'string "Address"\s+variant\s+string "([0-9A-F:]+)"', part)
            if address and '/dev_' in part.split('"', 1)[0]:
                flags = {key: re.search(rf'string "{key}"\s+variant\s+boolean (true|false)', part)
                         for key in ('Paired', 'Connected')}
                states[address.group(1)] = tuple(bool(m) and m.group(1) == 'true' for m in flags.values())
        return states

    def set_powered(self, on):
        result = self.call('dbus-send', '--system', '--print-reply', '--dest=org.bluez', '/org/bluez/hci0',
                           'org.freedesktop.DBus.Properties.Set', 'string:org.bluez.Adapter1', 'string:Powered',
                           f'variant:boolean:{"true" if on else "false"}')
        if result.returncode != 0:
            fail(f'{self.name}: could not switch the adapter: {result.stderr.strip()}')

    def cut_network(self, cut):
        '''Drops (or lets through again) everything that reaches this computer.'''
        commands = [['add', 'table', 'inet', 'pellow_cut'],
                    ['add', 'chain', 'inet', 'pellow_cut', 'input', '{ type filter hook input priority 0; }'],
                    ['add', 'rule', 'inet', 'pellow_cut', 'input', 'iifname', 'eth0', 'drop']]
        for command in commands if cut else [['delete', 'table', 'inet', 'pellow_cut']]:
            result = self.call('nft', *command)
            if result.returncode != 0:
                fail(f'{self.name}: nft failed: {result.stderr.strip()}')

    def preferences_file(self):
        return os.path.join(self.dir, 'config', 'pellow', 'quendal.pellow.app.macos.json')

    def write_preferences(self, values):
        os.makedirs(os.path.dirname(self.preferences_file()), exist_ok=True)
        with open(self.preferences_file(), 'w') as f:
            json.dump(values, f, indent=2)

    def start_display(self):
        '''An X server of its own with a tray, so Pellow shows its icon and
        popover there and the story can take pictures of them. The display
        number is one of many far above those desktops and tests pick.'''
        screen_file = os.path.join(self.dir, 'Xvfb_screen0')
        numbers = random.Random(os.getpid() * 7 + len(self.processes)).sample(range(300, 3000), 20)
        for number in numbers:
            if os.path.exists(f'/tmp/.X{number}-lock'):
                continue
            xvfb = self.spawn(['Xvfb', f':{number}', '-screen', '0', '800x600x24', '-fbdir', self.dir,
                               '-nolisten', 'tcp', '-nocursor', '-noreset'], log=os.path.join(self.dir, 'xvfb.log'),
                              private_run=False)
            for _ in range(200):
                if xvfb.poll() is not None or (os.path.exists(screen_file)
                                               and os.path.exists(f'/tmp/.X11-unix/X{number}')):
                    break
                time.sleep(0.05)
            if xvfb.poll() is None:
                break
        else:
            fail(f'{self.name}: no X server could start (see {self.dir}/xvfb.log)')
        self.env.update({'DISPLAY': f':{number}', 'QT_QPA_PLATFORM': 'xcb'})
        if shutil.which('trayer'):
            self.spawn(['trayer', '--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24'],
                       private_run=False)

    TRAY = (600, 0, 800, 24)  # trayer's strip at the top right

    def screen(self):
        try:
            return Screen(os.path.join(self.dir, 'Xvfb_screen0'))
        except FileNotFoundError:
            with open(os.path.join(self.dir, 'xvfb.log'), errors='replace') as f:
                said = ' / '.join(f.read().strip().splitlines()[-3:])
            fail(f'{self.name}: the X server has ended ({said or "it said nothing"})')

    def screenshot(self, executable, path, while_waiting=lambda: None):
        '''Opens the popover (a second start does), waits until the tray symbol
        settled (it follows the state every 3 s) and the popover is drawn, saves
        the tray and the popover, and closes it.'''
        self.call(executable, timeout=10)
        tray, tray_since, drawn, drawn_since = None, 0.0, None, 0.0
        end = time.monotonic() + 20
        while time.monotonic() < end:
            screen, now = self.screen(), time.monotonic()
            if screen.region(self.TRAY) != tray:
                tray, tray_since = screen.region(self.TRAY), now
            if screen.drawn() != drawn:
                drawn, drawn_since = screen.drawn(), now
            if drawn and now - tray_since >= 3.5 and now - drawn_since >= 0.5:
                break
            while_waiting()
            time.sleep(0.25)
        screen.save_png(path, drawn)
        self.call('xdotool', 'key', 'Escape')

    def start_pellow(self, executable):
        self.pellow = self.spawn([executable], log=self.log_path)

    def stop_pellow(self):
        if self.pellow and self.pellow.poll() is None:
            os.killpg(self.pellow.pid, 15)
            self.pellow.wait(timeout=10)

    def switch(self, executable):
        '''What the hotkey does, through the running instance; false until it runs.'''
        return self.call(executable, '--switch', timeout=10).returncode == 0

    def status(self, executable):
        result = self.call(executable, '--status', timeout=10)
        return result.stdout if result.returncode == 0 else ''

    def start_logind(self):
        self.spawn([PYTHON, '-m', 'dbusmock', '--template', 'logind'], private_run=False)
        self.wait_for_name('system', 'org.freedesktop.login1')

    def prepare_for_sleep(self, sleeping=True):
        '''logind's announcement of a sleep (or, with False, of the wake after it).'''
        emit = ('import dbus; dbus.SystemBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")'
                f'.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", [{sleeping}],'
                ' dbus_interface="org.freedesktop.DBus.Mock")')
        result = self.call(PYTHON, '-c', emit)
        if result.returncode != 0:
            fail(f'{self.name}: could not announce a {"sleep" if sleeping else "wake"}: {result.stderr.strip()}')

    def lock_screen(self, locked=True):
        result = self.call('dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.ScreenSaver',
                           '/org/freedesktop/ScreenSaver', 'org.freedesktop.ScreenSaver.SetActive',
                           f'boolean:{"true" if locked else "false"}')
        if result.returncode != 0:
            fail(f'{self.name}: could not {"lock" if locked else "unlock"} the screen: {result.stderr.strip()}')

    def new_log_lines(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, 'rb') as f:
            f.seek(self.log_offset)
            data = f.read()
        complete = data[:data.rfind(b'\n') + 1]
        self.log_offset += len(complete)
        lines = complete.decode(errors='replace').splitlines()
        self.log_lines += lines
        return lines

    def log_contains(self, text):
        return any(text in line for line in self.log_lines)

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, 15)
                except ProcessLookupError:
                    pass
        for process in self.processes:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                process.wait()


# Log lines worth telling a newcomer, shortened to what they say.
INTERESTING = re.compile(
    r'(Connect: |Release: |Received |PLEASE_RELEASE|Peer released|Peer connected|auto-connecting|'
    r'releasing devices|Bonjour peer resolved|Screen lock|Auto-release|Force connect)')
# Told once per computer: they come for every address and interface.
ONCE = {'Bonjour peer resolved'}
LOG_LINE = re.compile(r'^(\S+) \[[^:\]]+:(\w+)\] (\w+): (.*)$')
# What tells why a step went wrong.
FAILURE = re.compile(r'(FAILED|[Ff]ailed|did not|timed out|[Tt]imeout|refused|[Ee]rror|not the saved peer|unreadable)')


def log_time(line):
    '''The wall-clock time a Pellow log line was written, or None.'''
    match = LOG_LINE.match(line)
    try:
        return datetime.datetime.fromisoformat(match.group(1)).timestamp() if match else None
    except ValueError:
        return None


class Narrator:
    '''The transcript: what both Pellows log and who holds each device, in the
    order it happened on either computer. Lines wait a moment before they are
    told, so a line logged late by one computer still comes before what it
    caused on the other.'''

    DELAY = 0.6

    def __init__(self, computers, air_file, devices):
        self.computers = computers
        self.air_file = air_file
        self.devices = devices
        self.start = time.time()
        self.last_holders = None
        self.told = set()
        self.waiting = []  # (time, order, text)

    def stamp(self, when=None):
        return f'{(time.time() if when is None else when) - self.start:6.1f}s'

    def step(self, text):
        self.pump(everything=True)
        print(f'\n== {text}', flush=True)

    def say(self, text):
        self.pump(everything=True)
        print(f'{self.stamp()}  {text}', flush=True)

    def air(self):
        return read_air(self.air_file)

    def holders(self):
        state = self.air()
        return {state.get(address) for address, _ in self.devices}

    def collect(self):
        for computer in self.computers:
            for line in computer.new_log_lines():
                match = LOG_LINE.match(line)
                if not match or not INTERESTING.search(match.group(4)):
                    continue
                if match.group(4) in ONCE:
                    if (computer.name, match.group(4)) in self.told:
                        continue
                    self.told.add((computer.name, match.group(4)))
                self.waiting.append((log_time(line) or time.time(), len(self.waiting),
                                     f'{computer.name:7} {match.group(4)}'))
        state = self.air()
        holders = [(name, state.get(address) or 'nobody') for address, name in self.devices]
        if holders != self.last_holders:
            self.last_holders = holders
            try:
                changed = os.stat(self.air_file).st_mtime
            except OSError:
                changed = time.time()
            self.waiting.append((changed, len(self.waiting),
                                 'devices: ' + ', '.join(f'{name} → {holder}' for name, holder in holders)))

    def pump(self, everything=False):
        self.collect()
        self.waiting.sort()
        limit = float('inf') if everything else time.time() - self.DELAY
        while self.waiting and self.waiting[0][0] <= limit:
            when, _, text = self.waiting.pop(0)
            print(f'{self.stamp(when)}  {text}', flush=True)

    def summary(self, executable):
        '''What each running Pellow says of itself.'''
        self.pump(everything=True)
        for computer in self.computers:
            lines = [line.strip() for line in computer.status(executable).splitlines()]
            if lines:
                print(f'{self.stamp()}  {computer.name:7} ' + '\n                 '.join(lines), flush=True)

    def explanation(self, since):
        '''The first log line since that time, on either computer, that tells
        of a failure (what follows it is mostly its consequence); without one,
        the last line the transcript told, or the first of a Pellow that wrote
        no log line of its own (Qt's, when it could not start).'''
        failure, told, first = None, None, None
        for computer in self.computers:
            computer.new_log_lines()
            own = any(LOG_LINE.match(line) for line in computer.log_lines)
            for line in computer.log_lines:
                match = LOG_LINE.match(line)
                when = log_time(line)
                if not own and not first and line.strip():
                    first = (None, f'{computer.name}: {line}')
                if not match or not when or when < since:
                    continue
                if match.group(3) != 'info' or FAILURE.search(match.group(4)):
                    failure = min(failure or (float('inf'), ''), (when, f'{computer.name}: {line}'))
                if INTERESTING.search(match.group(4)):
                    told = max(told or (when, ''), (when, f'{computer.name}: {line}'))
        return (failure or told or first or (None, None))[1]


def read_air(air_file):
    '''Who holds each shared device: address → computer name.'''
    try:
        with open(air_file) as f:
            return json.load(f)
    except (OSError, ValueError):
        return {}


class Simulation:
    '''The work folder, the network and the computers of one run; stop()
    removes all of it.'''

    def __init__(self, prefix, devices):
        self.devices = devices
        self.computers = []
        with Interrupts.held():
            self.work = tempfile.mkdtemp(prefix=prefix)
        os.chmod(self.work, 0o755)
        self.air_file = os.path.join(self.work, 'air.json')
        self.network = Network(self.work)

    def computer(self, name, values):
        '''A computer with its services running and values as its preferences.'''
        computer = Computer(self.network, len(self.computers) + 1, name, ROOT)
        self.computers.append(computer)
        computer.start_services(self.air_file, self.devices)
        computer.write_preferences(values)
        return computer

    def stop(self, keep_logs_in=None):
        '''Ends every process, keeps the logs in that folder if given, removes
        the rest; returns the paths of the logs kept.'''
        for computer in reversed(self.computers):
            computer.stop()
        kept = keep_logs(self.computers, keep_logs_in) if keep_logs_in else []
        self.network.stop()
        shutil.rmtree(self.work, ignore_errors=True)
        return kept


def keep_logs(computers, folder):
    '''Copies every computer's logs into folder (emptied first); returns their paths.'''
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    kept = []
    for computer in computers:
        for name in ('pellow.log', 'avahi.log', 'xvfb.log'):
            source = os.path.join(computer.dir, name)
            if os.path.exists(source):
                kept.append(os.path.join(folder, f'{computer.name.lower()}-{name}'))
                shutil.copyfile(source, kept[-1])
    return kept
