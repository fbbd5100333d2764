'''The shipped application answering HEALTH_CHECK requests beside a blocking
C server answering the same, both asked by one C client, one connection a
request, inside one network namespace (one computer of the fault world, its
logging as shipped). Batches alternate between the two; prints each run's
median and 99th percentile round trip and the CPU time each server spent per
request (all its threads), then the verdict.

Usage: requests.py PELLOW BUILD [RUNS] [COUNT]'''

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                'tests', 'faults'))

from fault_world import SKIP, CaseFailed, World, base_preferences, listener_port  # noqa: E402
from simulation import Network  # noqa: E402


def cpu_ns(pid):
    '''CPU time of every thread of the process so far, in nanoseconds.'''
    total = 0
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/schedstat') as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def batch(computer, client, port, pid, count):
    before = cpu_ns(pid)
    result = computer.call(client, '127.0.0.1', str(port), str(count), timeout=120)
    if result.returncode != 0:
        raise CaseFailed(f'the client failed: {result.stderr.strip()}')
    cpu = (cpu_ns(pid) - before) / count / 1000
    median, p99 = (float(v) for v in result.stdout.split())
    return median, p99, cpu


def median_of(values):
    values = sorted(values)
    return values[len(values) // 2]


def main():
    pellow, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    count = int(sys.argv[4]) if len(sys.argv) > 4 else 2000
    reason = Network.unsupported_reason()
    if reason:
        print(f'request figures skipped: {reason}')
        return SKIP
    client = os.path.join(build, 'bench', 'peer', 'bare_request_client')
    world = World(pellow)
    try:
        desk = world.computer('Desk', base_preferences())
        desk.start_pellow(pellow)
        pellow_port = None
        for _ in range(100):
            try:
                pellow_port = listener_port(desk)
                break
            except CaseFailed:
                subprocess.run(['sleep', '0.1'])
        if pellow_port is None:
            raise CaseFailed('Pellow did not listen')
        server = desk.spawn([os.path.join(build, 'bench', 'peer', 'bare_request_server')], private_run=False)
        # spawn writes the server's output nowhere: read its port from the socket table instead.
        bare_port = None
        for _ in range(100):
            listening = desk.call('ss', '-Hltnp').stdout
            for line in listening.splitlines():
                if 'bare_request_se' in line:
                    bare_port = int(line.split()[3].rsplit(':', 1)[1])
            if bare_port:
                break
            subprocess.run(['sleep', '0.1'])
        if not bare_port:
            raise CaseFailed('the bare server did not listen')
        # Warm both up, then alternate.
        batch(desk, client, pellow_port, desk.pellow.pid, 200)
        batch(desk, client, bare_port, server.pid, 200)
        rows = []
        print(f'HEALTH_CHECK round trips, {count} a batch: median / p99 us, CPU us per request')
        for run in range(1, runs + 1):
            p = batch(desk, client, pellow_port, desk.pellow.pid, count)
            b = batch(desk, client, bare_port, server.pid, count)
            rows.append((p, b))
            with open('/proc/loadavg') as f:
                load = ' '.join(f.read().split()[:3])
            print(f'run {run}: Pellow {p[0]:.0f} / {p[1]:.0f}, CPU {p[2]:.0f} | bare C server {b[0]:.0f} / {b[1]:.0f},'
                  f' CPU {b[2]:.0f} | ratios {p[0] / b[0]:.2f}x / {p[1] / b[1]:.2f}x, CPU {p[2] / b[2]:.2f}x'
                  f' | load {load}', flush=True)
    except CaseFailed as error:
        print(f'request figures failed: {error}')
        return 1
    finally:
        world.stop()
    median_ratio = median_of([p[0] / b[0] for p, b in rows])
    p99_ratio = median_of([p[1] / b[1] for p, b in rows])
    cpu_ratio = median_of([p[2] / b[2] for p, b in rows])
    met = median_ratio <= 1.2 and p99_ratio <= 1.4 and cpu_ratio <= 2.0
    print(f'verdict: requests {"met" if met else "missed"}: Pellow {median_ratio:.2f}x the bare C server at the median'
          f' (goal 1.2x), {p99_ratio:.2f}x at p99 (goal 1.4x), CPU {cpu_ratio:.2f}x (goal 2x); medians of {runs} runs')
    return 0


if __name__ == '__main__':
    sys.exit(main())
