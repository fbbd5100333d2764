'''Faults of one computer's own data and state: a full disk under a save, a
quit in the middle of a switch, what Uninstall leaves, and updates.'''

import json
import os
import subprocess

from fault_world import base_preferences, check, logged, wait_until


def tmpfs(folder, size):
    os.makedirs(folder, exist_ok=True)
    subprocess.run(['mount', '-t', 'tmpfs', '-o', f'size={size}', 'tmpfs', folder], check=True)


def case_full_disk_under_a_save(world):
    '''The configuration folder is a small tmpfs with less room left than the
    next save needs: the file keeps its earlier content, whole, the failure is
    an error line, and Pellow runs on.'''
    names = {f'AA:BB:CC:{i // 256:02X}:{i % 256:02X}:00': f'Spare keyboard number {i}' for i in range(700)}
    desk = world.computer('Desk', base_preferences())
    folder = os.path.dirname(desk.preferences_file())
    with open(desk.preferences_file()) as f:
        stored = json.load(f)
    stored['deviceNames'].update(names)
    tmpfs(folder, '128k')
    try:
        desk.write_preferences(stored)  # no identity yet: Pellow writes one at start
        with open(desk.preferences_file(), 'rb') as f:
            before = f.read()
        check(len(before) > 32 * 1024, f'the preference file is only {len(before)} bytes')
        # Fill the folder up to well under one more copy of the file.
        with open(os.path.join(folder, 'filler'), 'wb') as f:
            try:
                f.write(b'\0' * (128 * 1024 - len(before) - 16 * 1024))
            except OSError:
                pass
        desk.start_pellow(world.pellow)
        wait_until('the failed save logged', lambda: logged(desk, 'Could not write preferences'), 20)
        with open(desk.preferences_file(), 'rb') as f:
            check(f.read() == before, 'the preference file changed under a failed save')
        check(sorted(os.listdir(folder)) == ['filler', os.path.basename(desk.preferences_file())],
              f'left in the folder: {sorted(os.listdir(folder))}')
        wait_until('Pellow started anyway', lambda: logged(desk, 'Device manager started'), 20)
        check(desk.pellow.poll() is None, 'Pellow stopped')
        desk.stop_pellow()
    finally:
        desk.stop_pellow()
        subprocess.run(['umount', '-l', folder])


CASES = {
    'full_disk_under_a_save': case_full_disk_under_a_save,
}
