#!/usr/bin/python3
'''Two computers on this machine, each running Pellow, sharing one simulated
set of Bluetooth input devices.

Each computer is a network namespace joined to the other by a bridge, with
its own system and session bus, its own avahi-daemon, its own mock BlueZ and
its own configuration folder; the mocks share the devices through one state
file, so a device is connected to at most one computer. The story: Desk takes
the devices, Laptop takes them from Desk, Laptop's screen locks and Laptop
lets them go, Desk takes them back by itself. Everything it made is removed
at the end, also on Ctrl-C.

Usage: two_computers.py PELLOW_EXECUTABLE  (as root)
'''

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

from pairing import pairing_code
from simulation import Computer, Network, Narrator, fail, preferences

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

DEVICES = [
    ('AA:BB:CC:00:00:01', 'Pellow Keyboard'),
    ('AA:BB:CC:00:00:02', 'Pellow Trackpad'),
]
LOCK_RELEASE_SECONDS = 20


def wait_for(what, condition, limit, narrator):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        narrator.pump()
        if condition():
            return
        time.sleep(0.1)
    fail(f'gave up waiting: {what}')


def main():
    if len(sys.argv) != 2:
        fail(__doc__.strip().splitlines()[-1])
    pellow = os.path.abspath(sys.argv[1])
    reason = Network.unsupported_reason()
    if reason:
        fail(reason)

    pictures = os.path.join(os.path.dirname(pellow), 'simulation-screenshots')
    displays = bool(shutil.which('Xvfb'))
    if displays:
        os.makedirs(pictures, exist_ok=True)
    else:
        print('Xvfb is not installed: Pellow runs offscreen and the story takes no pictures.', flush=True)
    work = tempfile.mkdtemp(prefix='pellow-simulation-')
    os.chmod(work, 0o755)
    air_file = os.path.join(work, 'air.json')
    network = Network(work)
    computers = []

    def stop(*_):
        raise KeyboardInterrupt
    # Also when started in the background, where SIGINT comes ignored.
    signal.signal(signal.SIGINT, stop)
    signal.signal(signal.SIGTERM, stop)
    try:
        ids = {'Desk': str(uuid.uuid4()).upper(), 'Laptop': str(uuid.uuid4()).upper()}
        for index, (name, peer) in enumerate((('Desk', 'Laptop'), ('Laptop', 'Desk')), start=1):
            computer = Computer(network, index, name, ROOT)
            computer.start_services(air_file, DEVICES)
            if displays:
                computer.start_display(90 + index)
            computer.write_preferences(preferences(DEVICES, ids[name], ids[peer], peer, f'169.254.10.{3 - index}'))
            computers.append(computer)
        desk, laptop = computers
        narrator = Narrator(computers, air_file, DEVICES)

        def take_pictures(step, *running):
            if not displays:
                return
            for computer in running:
                path = os.path.join(pictures, f'{step}-{computer.name.lower()}.png')
                computer.screenshot(pellow, path)
                print(f'         picture of {computer.name}\'s popover: {path}', flush=True)

        narrator.step('Desk starts Pellow and takes the free devices at launch.')
        desk.start_pellow(pellow)
        wait_for('Desk holds every device', lambda: narrator.holders() == {'Desk'}, 30, narrator)
        wait_for('Desk shows them here', lambda: desk.status(pellow).startswith('State: thisMac'), 15, narrator)
        narrator.summary(pellow)
        take_pictures('1-desk-takes', desk)

        narrator.step('Laptop starts Pellow; the user presses "Switch to Me" there at once.')
        laptop.start_pellow(pellow)
        wait_for('Laptop answers', lambda: laptop.switch(pellow), 10, narrator)
        wait_for('Laptop holds every device', lambda: narrator.holders() == {'Laptop'}, 40, narrator)
        wait_for('Laptop shows them here', lambda: laptop.status(pellow).startswith('State: thisMac'), 15, narrator)
        wait_for('Desk shows "Other Mac has pellow"',
                 lambda: 'Other Mac has pellow' in desk.status(pellow), 15, narrator)
        wait_for('both pinned the other key', lambda: pairing_code(desk) and pairing_code(laptop), 20, narrator)
        if pairing_code(desk) != pairing_code(laptop):
            fail(f'the pairing codes differ: {pairing_code(desk)} on Desk, {pairing_code(laptop)} on Laptop')
        print(f'         both pinned the other key; pairing code {pairing_code(desk)} on both', flush=True)
        narrator.summary(pellow)
        take_pictures('2-laptop-takes', desk, laptop)

        narrator.step(f"Laptop's screen locks; after {LOCK_RELEASE_SECONDS} s Laptop lets the devices go"
                      ' and Desk takes them back by itself.')
        laptop.lock_screen()
        wait_for('Desk holds every device again', lambda: narrator.holders() == {'Desk'},
                 LOCK_RELEASE_SECONDS + 40, narrator)
        wait_for('Desk shows them here', lambda: desk.status(pellow).startswith('State: thisMac'), 15, narrator)
        narrator.summary(pellow)
        take_pictures('3-desk-takes-back', desk, laptop)
        narrator.step('The end: every namespace, bus and process made for the story is removed.')
        return 0
    except KeyboardInterrupt:
        print('\nStopped; cleaning up.', flush=True)
        return 130
    finally:
        for computer in reversed(computers):
            computer.stop()
        network.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
