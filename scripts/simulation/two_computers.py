#!/usr/bin/python3
'''Two computers on this machine, each running Pellow, sharing one simulated
set of Bluetooth input devices.

Each computer is a network namespace joined to the other by a bridge, with
its own system and session bus, its own avahi-daemon, its own mock BlueZ and
its own configuration folder; the mocks share the devices through one state
file, so a device is connected to at most one computer. The story: Desk takes
the devices, Laptop takes them from Desk, Laptop's screen locks and Laptop
lets them go, Desk takes them back by itself. Before each step it waits for
what the user would wait for: the other computer shown as reachable. A failed
story keeps both computers' logs and tells the line that explains it.
Everything it made is removed at the end, also on Ctrl-C.

Usage: two_computers.py PELLOW_EXECUTABLE  (as root)
'''

import os
import shutil
import sys
import time
import uuid

from pairing import pairing_code
from simulation import Interrupts, Narrator, Network, Simulation, SimulationError, preferences

DEVICES = [
    ('AA:BB:CC:00:00:01', 'Pellow Keyboard'),
    ('AA:BB:CC:00:00:02', 'Pellow Trackpad'),
]
LOCK_RELEASE_SECONDS = 20


class StoryFailed(Exception):
    pass


def reachable(status):
    return any(line.startswith('Peer:') and line.endswith(': reachable') for line in status.splitlines())


class Story:
    '''The two computers, the narrator, and what every step waits for and checks.'''

    def __init__(self, pellow, computers, air_file, pictures):
        self.pellow = pellow
        self.desk, self.laptop = computers
        self.computers = computers
        self.narrator = Narrator(computers, air_file, DEVICES)
        self.pictures = pictures
        self.step_started = time.time()

    def step(self, text):
        self.step_started = time.time()
        self.narrator.step(text)

    def wait_for(self, what, condition, limit):
        end = time.monotonic() + limit
        while time.monotonic() < end:
            self.narrator.pump()
            for computer in self.computers:
                if computer.pellow and computer.pellow.poll() is not None:
                    raise StoryFailed(f'{computer.name}: Pellow ended (exit {computer.pellow.returncode})'
                                      f' while the story waited: {what}')
            if condition():
                return
            time.sleep(0.1)
        raise StoryFailed(f'gave up waiting ({limit} s): {what}')

    def status(self, computer):
        return computer.status(self.pellow)

    def holds_all(self, computer):
        self.wait_for(f'{computer.name} holds every device', lambda: self.narrator.holders() == {computer.name}, 60)
        self.wait_for(f'{computer.name} shows them here',
                      lambda: self.status(computer).startswith('State: thisMac\n'), 15)

    def peers_reachable(self):
        '''What a user would look for before a switch: each shows the other as reachable.'''
        for computer in self.computers:
            self.wait_for(f'{computer.name} shows its peer reachable', lambda: reachable(self.status(computer)), 60)

    def take_pictures(self, name, *computers):
        if not self.pictures:
            return
        self.narrator.pump(everything=True)
        for computer in computers:
            path = os.path.join(self.pictures, f'{name}-{computer.name.lower()}.png')
            computer.screenshot(self.pellow, path, while_waiting=self.narrator.pump)
            self.narrator.say(f'{computer.name:7} picture of the tray and popover: {path}')

    def desk_takes(self):
        self.step('Desk starts Pellow and takes the free devices at launch.')
        self.desk.start_pellow(self.pellow)
        self.holds_all(self.desk)
        self.narrator.summary(self.pellow)
        self.take_pictures('1-desk-takes', self.desk)

    def laptop_takes(self):
        self.step('Laptop starts Pellow and finds Desk; the user presses "Switch to Me" there.')
        self.laptop.start_pellow(self.pellow)
        self.peers_reachable()
        self.narrator.say('Laptop  the user presses "Switch to Me"')
        self.wait_for('Laptop answers --switch', lambda: self.laptop.switch(self.pellow), 10)
        self.holds_all(self.laptop)
        self.wait_for('Desk shows "Other Mac has pellow"',
                      lambda: 'Other Mac has pellow' in self.status(self.desk), 15)
        self.narrator.summary(self.pellow)
        self.take_pictures('2-laptop-takes', self.desk, self.laptop)

    def both_pinned(self):
        '''Each pinned the other's key on the first exchange; both show one code.'''
        self.wait_for('both pinned the other key',
                      lambda: pairing_code(self.desk) and pairing_code(self.laptop), 20)
        if pairing_code(self.desk) != pairing_code(self.laptop):
            raise StoryFailed(f'the pairing codes differ: {pairing_code(self.desk)} on Desk, '
                              f'{pairing_code(self.laptop)} on Laptop')
        self.narrator.say(f'both pinned the other key; pairing code {pairing_code(self.desk)} on both')

    def laptop_locks(self):
        self.step(f"Laptop's screen locks; after {LOCK_RELEASE_SECONDS} s Laptop lets the devices go"
                  ' and Desk takes them back by itself.')
        self.peers_reachable()
        self.laptop.lock_screen()
        self.narrator.say("Laptop  the screen locks")
        self.wait_for('Desk holds every device again', lambda: self.narrator.holders() == {'Desk'},
                      LOCK_RELEASE_SECONDS + 40)
        self.holds_all(self.desk)
        self.narrator.summary(self.pellow)
        self.take_pictures('3-desk-takes-back', self.desk, self.laptop)

    def steps(self):
        '''The story in order. Each step waits, acts and checks through the
        helpers above; a further check is one more method in this list.'''
        return [self.desk_takes, self.laptop_takes, self.both_pinned, self.laptop_locks]


def clear_pictures(folder):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if name.endswith('.png'):
            os.remove(os.path.join(folder, name))


def main():
    Interrupts.install()
    if len(sys.argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    pellow = os.path.abspath(sys.argv[1])
    build = os.path.dirname(pellow)
    pictures = os.path.join(build, 'simulation-screenshots') if shutil.which('Xvfb') else None
    simulation, story, kept_logs = None, None, None
    try:
        reason = Network.unsupported_reason()
        if reason:
            print(f'two-computer simulation: {reason}', file=sys.stderr)
            return 1
        if pictures:
            clear_pictures(pictures)
        else:
            print('Xvfb is not installed: Pellow runs offscreen and the story takes no pictures.', flush=True)
        simulation = Simulation('pellow-simulation-', DEVICES)
        ids = {'Desk': str(uuid.uuid4()).upper(), 'Laptop': str(uuid.uuid4()).upper()}
        for index, (name, peer) in enumerate((('Desk', 'Laptop'), ('Laptop', 'Desk')), start=1):
            computer = simulation.computer(
                name, preferences(DEVICES, ids[name], ids[peer], peer, f'169.254.10.{3 - index}'))
            if pictures:
                computer.start_display()
        story = Story(pellow, simulation.computers, simulation.air_file, pictures)
        for step in story.steps():
            step()
        story.step('The end: every namespace, bus and process made for the story is removed.')
        return 0
    except KeyboardInterrupt:
        print('\nStopped; cleaning up.', flush=True)
        return 130
    except (StoryFailed, SimulationError) as failure:
        Interrupts.ignore()
        if story:
            story.narrator.pump(everything=True)
        print(f'\ntwo-computer simulation FAILED: {failure}', file=sys.stderr, flush=True)
        explanation = story.narrator.explanation(story.step_started) if story else None
        if explanation:
            print(f'  the line that explains it: {explanation}', file=sys.stderr, flush=True)
        kept_logs = os.path.join(build, 'simulation-logs')
        return 1
    finally:
        Interrupts.ignore()
        if simulation:
            kept = simulation.stop(keep_logs_in=kept_logs)
            if kept:
                print('  logs kept: ' + '\n             '.join(kept), file=sys.stderr, flush=True)


if __name__ == '__main__':
    sys.exit(main())
