'''What the fault cases share: the world of one case, waiting, checks and
the common steps of two computers.'''

import glob
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'scripts', 'simulation'))

from simulation import Computer, Network, preferences  # noqa: E402

SKIP = 77
DEVICES = [('AA:BB:CC:00:00:01', 'Pellow Keyboard'), ('AA:BB:CC:00:00:02', 'Pellow Trackpad')]


class CaseFailed(Exception):
    pass


def check(condition, message):
    if not condition:
        raise CaseFailed(message)


def wait_until(what, condition, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.05)
    raise CaseFailed(f'gave up waiting ({limit} s): {what}')


def base_preferences(**extra):
    return preferences(DEVICES, **extra)


class World:
    '''The computers of one case and everything they run.'''

    def __init__(self, pellow):
        self.pellow = pellow
        self.work = tempfile.mkdtemp(prefix='pellow-faults-')
        os.chmod(self.work, 0o755)
        self.air_file = os.path.join(self.work, 'air.json')
        self.network = Network(self.work)
        self.computers = []

    def computer(self, name, preferences):
        computer = Computer(self.network, len(self.computers) + 1, name, ROOT)
        self.computers.append(computer)
        computer.start_services(self.air_file, DEVICES)
        computer.write_preferences(preferences)
        return computer

    def holders(self):
        try:
            with open(self.air_file) as f:
                state = json.load(f)
        except (OSError, ValueError):
            state = {}
        return {state.get(address) for address, _ in DEVICES}

    def workers(self, computer):
        '''Worker processes of that computer's Pellow still alive (stopped ones too).'''
        found = []
        for path in glob.glob('/proc/[0-9]*/cmdline'):
            try:
                with open(path, 'rb') as f:
                    argv = f.read().split(b'\0')
                with open(os.path.join(os.path.dirname(path), 'environ'), 'rb') as f:
                    environ = f.read()
            except OSError:
                continue
            if b'--pellow-bluetooth-worker' in argv and computer.dir.encode() in environ:
                found.append(int(path.split('/')[2]))
        return found

    def stop(self):
        for computer in reversed(self.computers):
            computer.stop()
        self.network.stop()
        subprocess.run(['rm', '-rf', self.work])


def preferences_whole(computer):
    try:
        with open(computer.preferences_file()) as f:
            json.load(f)
        return True
    except FileNotFoundError:
        # Nothing stored yet (a file moved aside, with nothing written since) reads as the defaults.
        return True
    except (OSError, ValueError):
        return False


def take_over(world, slow_connect):
    desk = world.computer('Desk', base_preferences())
    desk.mock('SlowConnect', f'double:{slow_connect}')
    desk.start_pellow(world.pellow)
    wait_until('a worker connecting', lambda: world.workers(desk), 20)
    return desk


def logged(computer, text):
    computer.new_log_lines()
    return computer.log_contains(text)


def two_computers(world, desk_extra=None):
    '''Desk holds the devices; Laptop, with Desk as its saved peer, has found it.'''
    ids = {'Desk': str(uuid.uuid4()).upper(), 'Laptop': str(uuid.uuid4()).upper()}
    desk = world.computer('Desk', base_preferences(identity=ids['Desk'], peer_identity=ids['Laptop'],
                                                   peer_name='Laptop', peer_host='169.254.10.2',
                                                   **(desk_extra or {})))
    laptop = world.computer('Laptop', base_preferences(identity=ids['Laptop'], peer_identity=ids['Desk'],
                                                       peer_name='Desk', peer_host='169.254.10.1',
                                                       autoConnect=False))
    desk.start_pellow(world.pellow)
    wait_until('Desk holds the devices', lambda: world.holders() == {'Desk'}, 30)
    laptop.start_pellow(world.pellow)
    # Each must know the other's addresses before it honours the other's requests.
    wait_until('Laptop and Desk reach each other',
               lambda: reachable(laptop, world.pellow) and reachable(desk, world.pellow), 40)
    return desk, laptop


def reachable(computer, pellow):
    return any(line.startswith('Peer:') and line.endswith(': reachable')
               for line in computer.status(pellow).splitlines())


def switch(computer, pellow):
    result = computer.call(pellow, '--switch', timeout=10)
    check(result.returncode == 0, f'{computer.name}: --switch failed: {result.stderr.strip()}')


def settled(computer, pellow):
    text = computer.status(pellow)
    return bool(text) and 'switching' not in text.splitlines()[0]


def take_back(world, desk, laptop):
    '''Laptop takes the devices once more: the link has recovered.'''
    wait_until('Laptop and Desk reach each other again',
               lambda: reachable(laptop, world.pellow) and reachable(desk, world.pellow), 60)
    switch(laptop, world.pellow)
    wait_until('Laptop holds the devices', lambda: world.holders() == {'Laptop'}, 60)


def listener_port(computer):
    computer.new_log_lines()
    for line in computer.log_lines:
        if 'Listener ready: Port ' in line:
            return int(line.rsplit(' ', 1)[1])
    raise CaseFailed(f'{computer.name}: no listener port in the log')


def resident_kib(pid):
    with open(f'/proc/{pid}/status') as f:
        return next(int(line.split()[1]) for line in f if line.startswith('VmRSS:'))


def in_namespace(netns, *command):
    return subprocess.Popen(['ip', 'netns', 'exec', netns, '/usr/bin/python3', *command],
                            stdout=subprocess.PIPE, text=True)
