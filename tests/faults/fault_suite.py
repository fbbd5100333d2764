#!/usr/bin/python3
'''Pellow under faults: real Pellow processes in network namespaces with their
own buses, avahi-daemons and mock BlueZ (the parts of the two-computer
simulation). Each case checks the end state and that nothing is lost: the
preference file whole, no device held twice, no process left behind.

Usage: fault_suite.py PELLOW_EXECUTABLE CASE   (as root; exits 77 to skip)
       fault_suite.py --list
'''

import glob
import importlib
import json
import os
import random
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fault_world import (  # noqa: E402
    CaseFailed, DEVICES, Network, SKIP, World, base_preferences, check, in_namespace, listener_port, logged,
    preferences_whole, resident_kib, settled, switch, take_back, take_over, two_computers, wait_until)


def case_killed_while_writing_preferences(world):
    '''SIGKILL at random moments of start-up, while the identity is written,
    leaves either the earlier or the later whole file; the next start works.'''
    desk = world.computer('Desk', base_preferences())
    rng = random.Random(7)
    for _ in range(15):
        with open(desk.preferences_file()) as f:
            stored = json.load(f)
        stored.pop('peerIdentityID', None)  # written again at start
        desk.write_preferences(stored)
        desk.start_pellow(world.pellow)
        time.sleep(rng.uniform(0.0, 0.4))
        os.killpg(desk.pellow.pid, signal.SIGKILL)
        desk.pellow.wait()
        check(preferences_whole(desk), 'the preference file is torn after a kill')
        check(not glob.glob(desk.preferences_file() + '.unreadable-*'), 'a kill left an unreadable file behind')
    desk.start_pellow(world.pellow)
    wait_until('Pellow started after the kills', lambda: logged(desk, 'Device manager started'), 20)
    wait_until('the identity written', lambda: 'peerIdentityID' in json.load(open(desk.preferences_file())), 10)


def corrupt_file_case(content):
    def case(world):
        desk = world.computer('Desk', {})
        with open(desk.preferences_file(), 'wb') as f:
            f.write(content)
        desk.start_pellow(world.pellow)
        wait_until('Pellow started anyway', lambda: logged(desk, 'Device manager started'), 20)
        check(desk.log_contains('unreadable'), 'the unreadable file was not logged')
        aside = glob.glob(desk.preferences_file() + '.unreadable-*')
        check(len(aside) == 1, 'the unreadable file was not kept aside')
        with open(aside[0], 'rb') as f:
            check(f.read() == content, 'the file kept aside is not the original')
        # The peer link starts after the device manager, once the identity key is read or made.
        wait_until('the defaults in use', lambda: logged(desk, 'Starting BLE transport'), 10)
        check(desk.pellow.poll() is None, 'Pellow stopped')
    return case


def case_bluetooth_service_gone_during_connect(world):
    '''bluetoothd goes away in the middle of a connect and comes back: the
    take-over fails cleanly, and the retry takes the devices.'''
    desk = take_over(world, 1.5)
    os.killpg(desk.bluez.pid, signal.SIGKILL)
    desk.bluez.wait()
    wait_until('the connect fails', lambda: logged(desk, 'connect: FAILED'), 30)
    desk.restart_bluez(world.air_file, DEVICES)
    wait_until('the devices taken by a retry', lambda: world.holders() == {'Desk'}, 60)
    check(desk.pellow.poll() is None, 'Pellow stopped')
    wait_until('no worker left', lambda: not world.workers(desk), 15)


def case_adapter_powered_off_mid_connect(world):
    '''The adapter goes off while a device connects: the attempt fails, nothing
    is held; once it is on again a retry takes the devices.'''
    desk = take_over(world, 1.0)
    desk.set_powered(False)
    wait_until('the take-over ends in a retry', lambda: logged(desk, 'scheduling auto-connect retry'), 60)
    check(world.holders() <= {None, 'Desk'}, 'a device is held elsewhere')
    desk.set_powered(True)
    wait_until('the devices taken by a retry', lambda: world.holders() == {'Desk'}, 60)
    check(desk.pellow.poll() is None, 'Pellow stopped')


def case_hanging_worker(world):
    '''A worker that hangs in a real take-over is stopped (terminate, then
    kill) and the take-over goes on with the next device; no worker is left.'''
    desk = take_over(world, 0.5)
    hung = world.workers(desk)[0]
    os.kill(hung, signal.SIGSTOP)
    wait_until('the client gives up on the hung worker', lambda: logged(desk, 'Bluetooth worker timed out'), 30)
    wait_until('the hung worker is gone', lambda: hung not in world.workers(desk), 10)
    wait_until('the next device taken', lambda: logged(desk, 'connect: SUCCESS Pellow Trackpad'), 30)
    wait_until('no worker left', lambda: not world.workers(desk), 15)
    check(desk.pellow.poll() is None, 'Pellow stopped')


def case_peer_killed_during_please_release(world):
    '''Desk is killed while it removes its pairings for Laptop: Laptop's
    take-over ends without hanging; Desk starts again and gives the devices.'''
    desk, laptop = two_computers(world)
    desk.mock('SlowRemove', 'double:3')
    switch(laptop, world.pellow)
    wait_until('Desk is asked to release', lambda: logged(desk, 'Received PLEASE_RELEASE'), 20)
    os.killpg(desk.pellow.pid, signal.SIGKILL)
    desk.pellow.wait()
    wait_until("Laptop's take-over ends", lambda: settled(laptop, world.pellow), 60)
    check(laptop.pellow.poll() is None, 'Laptop stopped')
    wait_until("no worker of Desk's left", lambda: not world.workers(desk), 15)
    desk.mock('SlowRemove', 'double:0')
    desk.start_pellow(world.pellow)
    take_back(world, desk, laptop)


def case_network_cut_during_request(world):
    '''The link to Desk is cut while Laptop asks it to release: the request
    times out, Laptop's take-over ends; once healed, the switch works.'''
    desk, laptop = two_computers(world)
    desk.cut_network(True)
    switch(laptop, world.pellow)
    wait_until("Laptop's take-over ends", lambda: settled(laptop, world.pellow), 60)
    check(logged(laptop, 'timeout') or logged(laptop, 'did not release'), 'the cut was not noticed')
    check(world.holders() == {'Desk'}, 'the devices moved without a release')
    desk.cut_network(False)
    # A health check sent during the cut holds the one request in flight until
    # its 10 s time-out; a switch before then is dropped, as a plain peer wants.
    time.sleep(11)
    take_back(world, desk, laptop)


def case_lan_strangers(world):
    '''Strangers flood Desk's listener past its descriptor limit: the saved
    peer is still answered, a release before sleep and a take-over still work,
    no stranger gets a release, and memory comes back afterwards.'''
    desk, laptop = two_computers(world)
    desk.start_logind()
    port = listener_port(desk)
    subprocess.run(['prlimit', f'--pid={desk.pellow.pid}', '--nofile=512:512'], check=True)
    before = resident_kib(desk.pellow.pid)
    stranger = world.network.add_host(3)
    flood_program = os.path.join(os.path.dirname(__file__), 'flood.py')
    flood = in_namespace(stranger, flood_program, '169.254.10.1', str(port), '40')
    time.sleep(3)
    probe = in_namespace(laptop.netns, flood_program, '--latency', '169.254.10.1', str(port), '20')
    latencies = json.loads(probe.communicate(timeout=120)[0])
    check(len(latencies) >= 18, f'the saved peer was answered {len(latencies)} times of 20 during the flood')
    desk.prepare_for_sleep()
    wait_until('Desk releases before it sleeps, during the flood', lambda: world.holders() == {None}, 60)
    wait_until('Laptop hears of the release', lambda: logged(laptop, 'Received RELEASED'), 15)
    switch(laptop, world.pellow)
    wait_until('Laptop takes the devices during the flood', lambda: world.holders() == {'Laptop'}, 60)
    seen = json.loads(flood.communicate(timeout=120)[0])
    check(seen['stranger_release_reply'] != 'OP_SUCCESS', 'a stranger got a release')
    # Refused by address, or as unsigned once Desk has pinned Laptop's key.
    check(logged(desk, 'not the saved peer') or logged(desk, ': unsigned'), "the stranger's release was not refused")
    time.sleep(5)
    after = resident_kib(desk.pellow.pid)
    latencies.sort()
    print(f'flood: {seen}; saved peer HEALTH_CHECK under flood: median {latencies[len(latencies) // 2]:.1f} ms, '
          f'max {latencies[-1]:.1f} ms; resident {before} KiB before, {after} KiB after')
    # AddressSanitizer keeps freed memory in quarantine: there it never comes back.
    if os.environ.get('PELLOW_SANITIZED') != '1':
        check(after <= before * 1.25 + 4096, f'memory did not come back: {before} KiB before, {after} KiB after')


CASES = {
    'killed_while_writing_preferences': case_killed_while_writing_preferences,
    'truncated_preferences': corrupt_file_case(b'{"managedDeviceAddresses": ["AA:BB'),
    'binary_preferences': corrupt_file_case(bytes(range(256)) * 4),
    'bluetooth_service_gone_during_connect': case_bluetooth_service_gone_during_connect,
    'adapter_powered_off_mid_connect': case_adapter_powered_off_mid_connect,
    'hanging_worker': case_hanging_worker,
    'peer_killed_during_please_release': case_peer_killed_during_please_release,
    'network_cut_during_request': case_network_cut_during_request,
    'lan_strangers': case_lan_strangers,
}


def all_cases():
    '''The cases above and those of every cases_*.py module beside this file.'''
    found = dict(CASES)
    folder = os.path.dirname(os.path.abspath(__file__))
    for name in sorted(os.listdir(folder)):
        if name.startswith('cases_') and name.endswith('.py'):
            found.update(importlib.import_module(name[:-3]).CASES)
    return found


def main():
    cases = all_cases()
    if sys.argv[1:] == ['--list']:
        print(';'.join(cases), end='')
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        print(__doc__.strip().splitlines()[-1], 'CASE one of:', ', '.join(cases), file=sys.stderr)
        return 2
    reason = Network.unsupported_reason()
    if reason:
        print(f'skipped: {reason}')
        return SKIP
    world = World(os.path.abspath(sys.argv[1]))
    try:
        cases[sys.argv[2]](world)
        for computer in world.computers:
            computer.stop_pellow()
            check(not world.workers(computer), f'{computer.name}: worker processes left behind')
            check(preferences_whole(computer), f'{computer.name}: the preference file is not whole')
        check(None in world.holders() or len(world.holders()) == 1, 'a device is held by two computers')
        print('passed')
        return 0
    except CaseFailed as failure:
        print(f'FAILED: {failure}')
        for computer in world.computers:
            print(f'--- {computer.name} log (last 80 lines)')
            computer.new_log_lines()
            print("\n".join(computer.log_lines[-80:]))
        return 1
    finally:
        world.stop()


if __name__ == '__main__':
    sys.exit(main())
