'''The parts of the two-computer simulation: the network of namespaces, one
computer with its buses, daemons and Pellow process, and the narrator that
turns what happens into a short transcript.'''

import base64
import json
import os
import struct
import zlib
import re
import shutil
import subprocess
import sys
import time


# Debian's python3, which has python3-dbusmock.
PYTHON = '/usr/bin/python3'


def fail(message):
    print(f'two-computer simulation: {message}', file=sys.stderr, flush=True)
    sys.exit(1)


def run(*command):
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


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


def xwd_to_png(xwd_path, png_path):
    '''Xvfb's frame buffer file (XWD, 32 bits a pixel) as a PNG.'''
    with open(xwd_path, 'rb') as f:
        data = f.read()
    fields = struct.unpack('>25I', data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line, ncolors = fields[7], fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        raise ValueError(f'{bits_per_pixel} bits a pixel')
    pixels = data[header_size + 12 * ncolors:]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
        if byte_order == 0:  # B G R x
            rgb = bytes(b for i in range(0, len(line), 4) for b in (line[i + 2], line[i + 1], line[i]))
        else:  # x R G B
            rgb = bytes(b for i in range(0, len(line), 4) for b in (line[i + 1], line[i + 2], line[i + 3]))
        rows.append(b'\0' + rgb)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    with open(png_path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(b''.join(rows), 6)) + chunk(b'IEND', b''))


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
        if subprocess.run(['ip', 'netns', 'add', probe], capture_output=True).returncode != 0:
            return 'this machine does not allow network namespaces'
        subprocess.run(['ip', 'netns', 'del', probe], capture_output=True)
        return ''

    def add_host(self, index):
        if not self.namespaces:
            run('ip', 'netns', 'add', self.bridge)
            self.namespaces.append(self.bridge)
            run('ip', '-n', self.bridge, 'link', 'add', 'br0', 'type', 'bridge')
            run('ip', '-n', self.bridge, 'link', 'set', 'br0', 'up')
        netns = f'{self.prefix}-{index}'
        run('ip', 'netns', 'add', netns)
        self.namespaces.append(netns)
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
        process = subprocess.Popen(
            ['ip', 'netns', 'exec', self.netns, 'unshare', '--uts', 'sh', '-c', inner + 'exec "$@"', 'sh'] + command,
            env=dict(self.env, PELLOW_HOST=self.name), stdout=out, stderr=subprocess.STDOUT,
            start_new_session=True)
        self.processes.append(process)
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

    def restart_bluez(self, air_file, devices):
        '''bluetoothd coming back after it went away: a new one, with the devices in range again.'''
        for _ in range(200):
            if not self.has_name('system', 'org.bluez'):
                break
            time.sleep(0.05)
        self.bluez = self.spawn_bluez()
        self.set_up_bluez(air_file, devices)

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

    def start_display(self, number):
        '''An X server of its own with a tray, so Pellow shows its icon and
        popover there and the story can take pictures of them.'''
        self.spawn(['Xvfb', f':{number}', '-screen', '0', '800x600x24', '-fbdir', self.dir, '-nolisten', 'tcp'],
                   private_run=False)
        for _ in range(100):
            if os.path.exists(f'/tmp/.X11-unix/X{number}'):
                break
            time.sleep(0.05)
        self.env.update({'DISPLAY': f':{number}', 'QT_QPA_PLATFORM': 'xcb'})
        if shutil.which('trayer'):
            self.spawn(['trayer', '--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24'],
                       private_run=False)

    def screenshot(self, executable, path):
        '''Opens the popover (a second start does), takes the screen, closes it.'''
        self.call(executable, timeout=10)
        time.sleep(1.0)
        xwd_to_png(os.path.join(self.dir, 'Xvfb_screen0'), path)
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

    def prepare_for_sleep(self):
        emit = ('import dbus; dbus.SystemBus().get_object("org.freedesktop.login1", "/org/freedesktop/login1")'
                '.EmitSignal("org.freedesktop.login1.Manager", "PrepareForSleep", "b", [True],'
                ' dbus_interface="org.freedesktop.DBus.Mock")')
        result = self.call(PYTHON, '-c', emit)
        if result.returncode != 0:
            fail(f'{self.name}: could not announce a sleep: {result.stderr.strip()}')

    def lock_screen(self):
        result = self.call('dbus-send', '--session', '--print-reply', '--dest=org.freedesktop.ScreenSaver',
                           '/org/freedesktop/ScreenSaver', 'org.freedesktop.ScreenSaver.SetActive', 'boolean:true')
        if result.returncode != 0:
            fail(f'{self.name}: could not lock the screen: {result.stderr.strip()}')

    def new_log_lines(self):
        if not os.path.exists(self.log_path):
            return []
        with open(self.log_path, errors='replace') as f:
            f.seek(self.log_offset)
            text = f.read()
        complete = text[:text.rfind('\n') + 1]
        self.log_offset += len(complete.encode())
        lines = complete.splitlines()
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
LOG_LINE = re.compile(r'^\S+ \[[^:\]]+:(\w+)\] (info|error): (.*)$')


class Narrator:
    def __init__(self, computers, air_file, devices):
        self.computers = computers
        self.air_file = air_file
        self.devices = devices
        self.start = time.monotonic()
        self.last_holders = None
        self.told = set()

    def stamp(self):
        return f'{time.monotonic() - self.start:6.1f}s'

    def step(self, text):
        print(f'\n== {text}', flush=True)

    def air(self):
        try:
            with open(self.air_file) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def holders(self):
        state = self.air()
        return {state.get(address) for address, _ in self.devices}

    def pump(self):
        for computer in self.computers:
            for line in computer.new_log_lines():
                match = LOG_LINE.match(line)
                if match and INTERESTING.search(match.group(3)):
                    if match.group(3) in ONCE:
                        if (computer.name, match.group(3)) in self.told:
                            continue
                        self.told.add((computer.name, match.group(3)))
                    print(f'{self.stamp()}  {computer.name:7} {match.group(3)}', flush=True)
        state = self.air()
        holders = [(name, state.get(address) or 'nobody') for address, name in self.devices]
        if holders != self.last_holders:
            self.last_holders = holders
            print(f'{self.stamp()}  devices: ' + ', '.join(f'{name} → {holder}' for name, holder in holders),
                  flush=True)

    def summary(self, executable):
        '''What each running Pellow says of itself.'''
        self.pump()
        for computer in self.computers:
            lines = [line.strip() for line in computer.status(executable).splitlines()]
            if lines:
                print(f'{self.stamp()}  {computer.name:7} ' + '\n                 '.join(lines), flush=True)
