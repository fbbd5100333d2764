'''Faults of one computer's own data and state: a full disk under a save, a
quit in the middle of a switch, what Uninstall leaves, and updates.'''

import json
import os
import signal
import subprocess
import time

from fault_world import base_preferences, check, logged, take_over, wait_until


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


def case_quit_during_a_slow_connect(world):
    '''SIGTERM while the first device's worker waits on a slow connect and the
    second's is queued: Pellow exits within a second, the running worker is
    stopped, and no other starts.'''
    desk = take_over(world, 5.0)
    running = world.workers(desk)
    started = time.monotonic()
    os.kill(desk.pellow.pid, signal.SIGTERM)
    desk.pellow.wait(timeout=30)
    took = time.monotonic() - started
    limit = 3.0 if os.environ.get('PELLOW_SANITIZED') == '1' else 1.0
    print(f'quit during a connect took {took:.2f} s')
    check(took < limit, f'Pellow took {took:.2f} s to quit during a connect')
    check(not world.workers(desk), f'workers left after the quit: {world.workers(desk)} (running before: {running})')
    time.sleep(1.5)
    check(not world.workers(desk), 'a worker started after the quit')
    desk.new_log_lines()
    check(desk.log_contains('Bluetooth worker stopped at quit during connect'), 'the running worker was not stopped')
    check(not desk.log_contains('Pellow Trackpad'), 'the queued device was still connected after the quit')


CASES = {
    'full_disk_under_a_save': case_full_disk_under_a_save,
    'quit_during_a_slow_connect': case_quit_during_a_slow_connect,
}
