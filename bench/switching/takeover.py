'''A take-over as the user starts it: `pellow --switch` sent to a real running
Pellow (no saved peer, the devices paired in the mock BlueZ but not
connected), timed to (a) every device connected in the mock and (b) the
popover's result ("Connect: SUCCESS" is logged as "Connected!" is published),
for 1, 3, 10 and 30 devices, beside `bluetoothctl connect` of the same
devices run one after another and all at once, in the same runs.

Usage: takeover.py PELLOW [RUNS]'''

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from datetime import datetime

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'scripts', 'simulation'))

from simulation import preferences  # noqa: E402

SIZES = tuple(int(n) for n in os.environ.get("SIZES", "1 3 10 30").split())
FIRST_POLL = 0.25


class Bench:
    def __init__(self, pellow, work):
        self.pellow = pellow
        self.work = work
        self.processes = []
        self.system = self.bus('system')
        self.session = self.bus('session')
        self.env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.system, DBUS_SESSION_BUS_ADDRESS=self.session,
                        QT_QPA_PLATFORM='offscreen')
        for key in ('DISPLAY', 'WAYLAND_DISPLAY'):
            self.env.pop(key, None)
        self.spawn(['/usr/bin/python3', '-m', 'dbusmock', '--template',
                    os.path.join(ROOT, 'tests', 'fixtures', 'bluez', 'pellow_bluez.py')])
        for _ in range(200):
            if self.call('dbus-send', '--system', '--print-reply', '--dest=org.bluez', '/',
                         'org.freedesktop.DBus.Introspectable.Introspect').returncode == 0:
                break
            time.sleep(0.05)
        self.mock('AddAdapter', 'string:hci0', 'string:bench')
        self.added = 0

    def bus(self, name):
        address_file = os.path.join(self.work, f'{name}.address')
        with open(address_file, 'w') as out:
            self.processes.append(subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--print-address=1'],
                                                   stdout=out, stderr=subprocess.DEVNULL))
        for _ in range(100):
            with open(address_file) as f:
                address = f.readline().strip()
            if address:
                return address
            time.sleep(0.05)
        raise RuntimeError('no bus')

    def spawn(self, command, **kwargs):
        process = subprocess.Popen(command, env=self.env, stdout=kwargs.pop('stdout', subprocess.DEVNULL),
                                   stderr=kwargs.pop('stderr', subprocess.DEVNULL), **kwargs)
        self.processes.append(process)
        return process

    def call(self, *command, timeout=60):
        return subprocess.run(command, env=self.env, capture_output=True, text=True, timeout=timeout)

    def mock(self, method, *args):
        result = self.call('dbus-send', '--system', '--print-reply=literal', '--dest=org.bluez', '/',
                           f'org.bluez.Mock.{method}', *args)
        if result.returncode != 0:
            raise RuntimeError(f'mock {method}: {result.stderr.strip()}')

    def devices(self, count):
        while self.added < count:
            self.added += 1
            address = f'AA:BB:CC:00:10:{self.added:02X}'
            self.mock('AddDevice', 'string:hci0', f'string:{address}', f'string:Bench Keyboard {self.added}')
            self.mock('PairDevice', 'string:hci0', f'string:{address}', 'uint32:9536')
        return [(f'AA:BB:CC:00:10:{n:02X}', f'Bench Keyboard {n}') for n in range(1, count + 1)]

    def disconnect_all(self, devices):
        for address, _ in devices:
            self.mock('DisconnectDevice', 'string:hci0', f'string:{address}')

    def monitor(self):
        '''dbus-monitor of the mock's property changes; its header lines carry the time.'''
        log = open(os.path.join(self.work, 'monitor.log'), 'w')
        process = subprocess.Popen(['stdbuf', '-oL', 'dbus-monitor', '--system',
                                    "type='signal',interface='org.freedesktop.DBus.Properties',"
                                    "member='PropertiesChanged'"], env=self.env, stdout=log,
                                   stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        return process, log.name

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()


def connected_times(monitor_log):
    '''The times at which a device was reported connected.'''
    times = []
    stamp = None
    with open(monitor_log) as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        m = re.match(r'signal time=([0-9.]+)', line)
        if m:
            stamp = float(m.group(1))
        elif '"Connected"' in line and i + 1 < len(lines) and 'boolean true' in lines[i + 1]:
            times.append(stamp)
    return times


def log_time(log_path, text):
    with open(log_path, errors='replace') as f:
        for line in f:
            if text in line:
                return datetime.fromisoformat(line.split(' ', 1)[0]).timestamp()
    return None


def wait_for(condition, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.005)
    return False


def pellow_takeover(bench, devices, run):
    home = os.path.join(bench.work, f'pellow-{len(devices)}-{run}')
    for sub in ('config/pellow', 'runtime'):
        os.makedirs(os.path.join(home, sub), mode=0o700)
    os.chmod(os.path.join(home, 'runtime'), 0o700)
    with open(os.path.join(home, 'config', 'pellow', 'quendal.pellow.app.macos.json'), 'w') as f:
        json.dump(preferences(devices, autoConnect=False), f)
    env = dict(bench.env, XDG_CONFIG_HOME=os.path.join(home, 'config'), XDG_RUNTIME_DIR=os.path.join(home, 'runtime'),
               HOME=home)
    log_path = os.path.join(home, 'pellow.log')
    app = subprocess.Popen([bench.pellow], env=env, stdout=open(log_path, 'w'), stderr=subprocess.STDOUT)
    try:
        if not wait_for(lambda: subprocess.run([bench.pellow, '--status'], env=env, capture_output=True)
                        .returncode == 0, 20):
            raise RuntimeError('Pellow did not answer --status')
        # The launch auto-connect evaluation (2 s after start) is behind it.
        time.sleep(2.5)
        bench.disconnect_all(devices)
        monitor, monitor_log = bench.monitor()
        start = time.time()
        subprocess.run([bench.pellow, '--switch'], env=env, capture_output=True, timeout=30)
        done = wait_for(lambda: log_time(log_path, 'Connect: SUCCESS') is not None
                        and len([t for t in connected_times(monitor_log) if t >= start]) >= len(devices), 60)
        monitor.terminate()
        monitor.wait()
        if not done:
            raise RuntimeError(f'{len(devices)} devices: the take-over did not end in "Connected!"')
        connected = sorted(t for t in connected_times(monitor_log) if t >= start)[:len(devices)]
        queued = log_time(log_path, 'Connect: pairing + connecting all devices')
        result = log_time(log_path, 'Connect: SUCCESS')
        return connected[-1] - start, result - start, queued - start
    finally:
        app.send_signal(signal.SIGTERM)
        app.wait(timeout=10)


def bluetoothctl_sequential(bench, devices):
    bench.disconnect_all(devices)
    start = time.time()
    for address, _ in devices:
        bench.call('bluetoothctl', 'connect', address)
    return time.time() - start


def bluetoothctl_parallel(bench, devices):
    bench.disconnect_all(devices)
    start = time.time()
    running = [subprocess.Popen(['bluetoothctl', 'connect', address], env=bench.env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL) for address, _ in devices]
    for process in running:
        process.wait()
    return time.time() - start


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    pellow = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not shutil.which('bluetoothctl'):
        print('take-over figures skipped: bluetoothctl is not installed (Debian package bluez)')
        return 77
    work = tempfile.mkdtemp(prefix='pellow-takeover-')
    bench = Bench(pellow, work)
    figures = {}
    try:
        print('take-over from `pellow --switch`: (a) every device connected, (b) the result shown, in ms;'
              ' bluetoothctl connect one after another and all at once')
        for n in SIZES:
            devices = bench.devices(n)
            rows = []
            for run in range(1, runs + 1):
                a, b, queued = pellow_takeover(bench, devices, run)
                seq = bluetoothctl_sequential(bench, devices)
                par = bluetoothctl_parallel(bench, devices)
                rows.append((a, b, queued, seq, par))
                with open('/proc/loadavg') as f:
                    load = ' '.join(f.read().split()[:3])
                print(f'{n:2d} devices, run {run}: Pellow (a) {a * 1000:.0f} (b) {b * 1000:.0f}'
                      f' (devices queued at {queued * 1000:.0f}) | bluetoothctl sequential {seq * 1000:.0f},'
                      f' parallel {par * 1000:.0f} | (a) {a / seq:.2f}x the sequential | load {load}', flush=True)
            figures[n] = rows
    finally:
        bench.stop()
        if not os.environ.get("KEEP"):
            shutil.rmtree(work, ignore_errors=True)

    if set(figures) != set(SIZES):
        return 1
    ratios = {n: median([r[0] / r[3] for r in rows]) for n, rows in figures.items()}
    # (b): the result at the first poll (+30 ms) when all were connected by then, else within 30 ms of the last.
    lateness = []
    for rows in figures.values():
        for a, b, queued, _, _ in rows:
            first_poll = queued + FIRST_POLL
            allowed = first_poll + 0.030 if a <= first_poll else a + 0.030
            lateness.append(b - allowed)
    a_met = ratios[1] <= 1.5 and all(ratios[n] <= 1.0 for n in SIZES if n >= 3)
    print('take-over cost per device (median, a): ' + ', '.join(
        f'{n}: {median([r[0] for r in figures[n]]) * 1000 / n:.1f} ms' for n in SIZES) +
        '; bluetoothctl sequential: ' + ', '.join(
        f'{n}: {median([r[3] for r in figures[n]]) * 1000 / n:.1f} ms' for n in SIZES))
    print(f'verdict: take-over devices {"met" if a_met else "missed"}: (a) '
          + ', '.join(f'{n}: {ratios[n]:.2f}x' for n in SIZES)
          + ' the sequential bluetoothctl (goal 1.5x at 1, 1.0x from 3)')
    worst = max(lateness)
    print(f'verdict: take-over result {"met" if worst <= 0 else "missed"}: (b) the result at most'
          f' {worst * 1000:+.0f} ms from its bound (first poll + 30 ms, or last device + 30 ms)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
