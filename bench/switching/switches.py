'''Two computers (network namespaces, each with its own buses, avahi-daemon
and mock BlueZ, sharing one keyboard and trackpad) switch the devices back
and forth through `pellow --switch`. Prints, every 100 switches, Desk's
anonymous memory, threads and descriptors, and ends with the verdict: after
the first 100 switches anonymous memory grows by less than 512 KiB and
threads and descriptors stay flat.

Usage: switches.py PELLOW [SWITCHES]'''

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'tests', 'faults'))

from fault_world import SKIP, CaseFailed, World, switch, two_computers, wait_until  # noqa: E402
from simulation import Network  # noqa: E402


def sample(pid):
    '''Anonymous memory, threads and descriptors at rest: the least of a few
    readings, so a request the peer just sent does not count.'''
    readings = []
    for _ in range(5):
        with open(f'/proc/{pid}/status') as f:
            fields = dict(line.split(':', 1) for line in f)
        readings.append((int(fields['RssAnon'].split()[0]), int(fields['Threads']),
                         len(os.listdir(f'/proc/{pid}/fd'))))
        time.sleep(0.1)
    return tuple(min(column) for column in zip(*readings))


def main():
    pellow = os.path.abspath(sys.argv[1])
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    reason = Network.unsupported_reason()
    if reason:
        print(f'switch memory skipped: {reason}')
        return SKIP
    world = World(pellow)
    try:
        desk, laptop = two_computers(world)
        samples = {}
        for n in range(1, total + 1):
            taker, holder = (laptop, 'Laptop') if n % 2 else (desk, 'Desk')
            switch(taker, pellow)
            wait_until(f'switch {n}: {holder} holds the devices', lambda: world.holders() == {holder}, 30)
            # Both ends settled: the releasing side has answered, the taker published its result.
            wait_until(f'switch {n}: settled', lambda: 'Connected!' in taker.status(pellow), 30)
            if n == 1 or n % 100 == 0:
                samples[n] = sample(desk.pellow.pid)
                anon, threads, descriptors = samples[n]
                print(f'after {n:4d} switches: Desk anonymous {anon} KiB, {threads} threads, {descriptors} descriptors',
                      flush=True)
    except CaseFailed as error:
        print(f'switch memory failed: {error}')
        return 1
    finally:
        world.stop()
    first = samples[min(100, total)]
    last = samples[total]
    growth = last[0] - first[0]
    flat = last[1] <= first[1] and last[2] <= first[2]
    verdict = 'met' if growth < 512 and flat else 'missed'
    print(f'verdict: memory across switches {verdict}: anonymous +{growth} KiB from switch {min(100, total)} to {total}'
          f' (goal under 512), threads {first[1]} to {last[1]}, descriptors {first[2]} to {last[2]} (goal flat)')
    return 0


if __name__ == '__main__':
    sys.exit(main())
