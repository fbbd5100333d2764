#!/usr/bin/python3
'''Chaos: the two-computer simulation under random events from either side
(switches, screen locks and unlocks, sleeps and wakes, Pellow killed and
started again, the network cut and healed, bluetoothd restarted, the adapter
switched off and on), with every rule checked all the time:

- no device is connected to both computers;
- both Pellows run and answer --status (unless this run killed one);
- both preference files are whole;
- at rest (everything healed and settled) every managed device is paired on
  at least one computer.

It prints what it does and every rule broken, and keeps both computers' logs.
The events come from a seed, printed, so a run can be played again.

Usage: chaos.py PELLOW_EXECUTABLE [--minutes N] [--seed S] [--logs FOLDER]  (as root)
'''

import argparse
import json
import os
import random
import signal
import sys
import time
import uuid

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'simulation'))

from simulation import Interrupts, Network, Simulation, SimulationError, preferences, read_air  # noqa: E402

DEVICES = [('AA:BB:CC:00:00:01', 'Pellow Keyboard'), ('AA:BB:CC:00:00:02', 'Pellow Trackpad')]
REST_LIMIT = 120  # seconds for both to settle with every device paired somewhere
ANSWER_LIMIT = 30  # seconds a running Pellow may go without answering --status
CHAOS_BETWEEN_RESTS = (30, 75)
PAUSE_BETWEEN_EVENTS = (0.3, 5.0)


class Machine:
    '''One computer and what chaos did to it.'''

    def __init__(self, computer):
        self.computer = computer
        self.name = computer.name
        self.running = False
        self.locked = False
        self.asleep = False
        self.cut = False
        self.powered = True
        self.answered = 0.0  # when it last answered --status, or started

    @property
    def usable(self):
        '''A user could press the hotkey here.'''
        return self.running and not self.locked and not self.asleep


class Chaos:
    def __init__(self, pellow, computers, air_file, rng, say=print):
        self.pellow = pellow
        self.air_file = air_file
        self.rng = rng
        self.machines = [Machine(c) for c in computers]
        self.say_line = say
        self.start = time.monotonic()
        self.broken = []
        self.counts = {}

    def say(self, machine, text):
        self.say_line(f'{time.monotonic() - self.start:7.1f}s  {machine.name if machine else "":7} {text}')

    # The events. Each returns False when it does not apply now.

    def switch(self, m):
        if not m.usable:
            return False
        result = m.computer.call(self.pellow, '--switch', timeout=15)
        self.say(m, f'presses the hotkey (--switch exits {result.returncode})')

    def lock(self, m):
        if m.asleep:
            return False
        m.computer.lock_screen(not m.locked)
        m.locked = not m.locked
        self.say(m, 'the screen locks' if m.locked else 'the screen unlocks')

    def sleep(self, m):
        m.computer.prepare_for_sleep(not m.asleep)
        m.asleep = not m.asleep
        self.say(m, 'goes to sleep' if m.asleep else 'wakes up')

    def kill(self, m):
        if not m.running:
            m.computer.start_pellow(self.pellow)
            m.running = True
            m.answered = time.monotonic()
            self.say(m, 'Pellow starts')
            return
        how = self.rng.choice([signal.SIGKILL, signal.SIGTERM])
        os.killpg(m.computer.pellow.pid, how)
        try:
            m.computer.pellow.wait(timeout=10)
        except Exception:
            self.fault(m, f'Pellow did not end within 10 s of {how.name}')
            os.killpg(m.computer.pellow.pid, signal.SIGKILL)
            m.computer.pellow.wait()
        m.running = False
        self.say(m, f'Pellow is stopped with {how.name}')

    def cut(self, m):
        m.computer.cut_network(not m.cut)
        m.cut = not m.cut
        self.say(m, 'the network is cut' if m.cut else 'the network is back')

    def restart_bluez(self, m):
        os.killpg(m.computer.bluez.pid, signal.SIGKILL)
        m.computer.bluez.wait()
        m.computer.restart_bluez(self.air_file, DEVICES, keep_pairings=True)
        m.powered = True
        self.say(m, 'bluetoothd restarts')

    def power(self, m):
        m.computer.set_powered(not m.powered)
        m.powered = not m.powered
        self.say(m, 'the adapter is switched ' + ('on' if m.powered else 'off'))

    EVENTS = {'switch': 6, 'lock': 2, 'sleep': 2, 'kill': 2, 'cut': 2, 'restart_bluez': 1, 'power': 2}

    def heal(self):
        '''Everything back to normal, the way a user would find it after the storm.'''
        for m in self.machines:
            if not m.running:
                self.kill(m)
            if m.cut:
                self.cut(m)
            if not m.powered:
                self.power(m)
            if m.asleep:
                self.sleep(m)
            if m.locked:
                self.lock(m)

    # The rules.

    def fault(self, machine, text):
        self.broken.append(f'{machine.name if machine else "both"}: {text}')
        self.say(machine, f'RULE BROKEN: {text}')

    def check_answers(self, m):
        '''Pellow answers --status; one slow answer on a loaded machine is
        not yet a fault, a Pellow silent for ANSWER_LIMIT seconds is.'''
        started = time.monotonic()
        result = m.computer.call(self.pellow, '--status', timeout=15)
        if result.returncode == 0 and result.stdout.startswith('State:'):
            m.answered = time.monotonic()
            return
        self.say(m, f'--status: exit {result.returncode} after {time.monotonic() - started:.1f} s'
                 f' ({result.stderr.strip()})')
        if time.monotonic() - m.answered > ANSWER_LIMIT:
            self.fault(m, f'Pellow has not answered --status for {ANSWER_LIMIT} s')
            m.answered = time.monotonic()

    def connected(self, m):
        return {address for address, (_, is_connected) in (m.computer.device_states() or {}).items() if is_connected}

    def check(self):
        first, second = self.machines
        # Connected on the first, then on the second, then still on the first:
        # read one after the other, the two are held at the same time.
        both = self.connected(first) & self.connected(second)
        for address in both & self.connected(first):
            self.fault(None, f'{address} is connected to {first.name} and {second.name}')
        for m in self.machines:
            if m.running:
                if m.computer.pellow.poll() is not None:
                    self.fault(m, f'Pellow exited by itself with {m.computer.pellow.returncode}')
                    m.running = False
                else:
                    self.check_answers(m)
            if not preferences_whole(m.computer):
                self.fault(m, 'the preference file is not whole')

    def paired_somewhere(self):
        paired = set()
        for m in self.machines:
            states = m.computer.device_states() or {}
            paired |= {address for address, (is_paired, _) in states.items() if is_paired}
        return [name for address, name in DEVICES if address not in paired]

    def settled(self):
        for m in self.machines:
            first = m.computer.status(self.pellow).split('\n', 1)[0]
            if not first.startswith('State:') or 'switching' in first or 'releasing' in first:
                return False
        return True

    def rest(self):
        self.heal()
        self.say(None, 'at rest: waiting for both to settle with every device paired somewhere')
        end = time.monotonic() + REST_LIMIT
        missing = None
        while time.monotonic() < end:
            self.check()
            missing = self.paired_somewhere()
            if not missing and self.settled():
                holders = read_air(self.air_file)
                self.say(None, 'at rest: ' + ', '.join(f'{name} on {holders.get(address, "nobody")}'
                                                       for address, name in DEVICES))
                return
            time.sleep(1)
        self.fault(None, f'at rest, after {REST_LIMIT} s, paired nowhere: {", ".join(missing)}'
                   if missing else f'at rest, after {REST_LIMIT} s, a switch still runs')

    def run(self, seconds):
        for m in self.machines:
            self.kill(m)  # starts it
        self.rest()
        end = time.monotonic() + seconds
        next_rest = time.monotonic() + self.rng.uniform(*CHAOS_BETWEEN_RESTS)
        names, weights = list(self.EVENTS), list(self.EVENTS.values())
        while time.monotonic() < end and not self.broken:
            if time.monotonic() >= next_rest:
                self.rest()
                next_rest = time.monotonic() + self.rng.uniform(*CHAOS_BETWEEN_RESTS)
                continue
            event = self.rng.choices(names, weights)[0]
            machine = self.rng.choice(self.machines)
            if getattr(self, event)(machine) is not False:
                self.counts[event] = self.counts.get(event, 0) + 1
            pause_end = time.monotonic() + self.rng.uniform(*PAUSE_BETWEEN_EVENTS)
            while time.monotonic() < pause_end and not self.broken:
                self.check()
                time.sleep(0.2)
        if not self.broken:
            self.rest()
        self.say(None, 'events: ' + ', '.join(f'{name} {count}' for name, count in sorted(self.counts.items())))
        return not self.broken


def preferences_whole(computer):
    try:
        with open(computer.preferences_file()) as f:
            json.load(f)
        return True
    except (OSError, ValueError):
        return False


def set_up(add_computer):
    '''Desk and Laptop, each the other's saved peer, with logind; Pellow not started.'''
    ids = {'Desk': str(uuid.uuid4()).upper(), 'Laptop': str(uuid.uuid4()).upper()}
    computers = []
    for index, (name, peer) in enumerate((('Desk', 'Laptop'), ('Laptop', 'Desk')), start=1):
        computer = add_computer(name, preferences(DEVICES, ids[name], ids[peer], peer, f'169.254.10.{3 - index}'))
        computer.start_logind()
        computers.append(computer)
    return computers


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument('pellow')
    parser.add_argument('--minutes', type=float, default=5)
    parser.add_argument('--seed', type=int, default=None)
    parser.add_argument('--logs', default=None, help='where both logs are kept (default: chaos-logs beside Pellow)')
    args = parser.parse_args()
    Interrupts.install()
    pellow = os.path.abspath(args.pellow)
    logs = args.logs or os.path.join(os.path.dirname(pellow), 'chaos-logs')
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1, 10**6)
    reason = Network.unsupported_reason()
    if reason:
        print(f'chaos: {reason}', file=sys.stderr)
        return 1
    print(f'chaos for {args.minutes:g} minutes, seed {seed} (again: make chaos MINUTES={args.minutes:g} SEED={seed})',
          flush=True)
    simulation = None
    try:
        simulation = Simulation('pellow-chaos-', DEVICES)
        chaos = Chaos(pellow, set_up(simulation.computer), simulation.air_file, random.Random(seed),
                      say=lambda line: print(line, flush=True))
        passed = chaos.run(args.minutes * 60)
        print('no rule broken' if passed else 'rules broken:\n  ' + '\n  '.join(chaos.broken), flush=True)
        return 0 if passed else 1
    except KeyboardInterrupt:
        print('\nStopped; cleaning up.', flush=True)
        return 130
    except SimulationError as failure:
        print(f'chaos: {failure}', file=sys.stderr, flush=True)
        return 1
    finally:
        Interrupts.ignore()
        if simulation:
            print('logs kept: ' + ' '.join(simulation.stop(keep_logs_in=logs)), flush=True)


if __name__ == '__main__':
    sys.exit(main())
