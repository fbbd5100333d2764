'''The two-computer story and chaos as fault cases: two minutes of random
events with every rule checked, and the story stopped at random moments,
leaving nothing behind.'''

import glob
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

from fault_world import ROOT, CaseFailed, check

sys.path.insert(0, os.path.join(ROOT, 'scripts'))

from chaos import Chaos, set_up  # noqa: E402

CHAOS_SEED = 20261218


def case_chaos_two_minutes(world):
    '''Random switches, locks, sleeps, kills, cuts, bluetoothd restarts and
    adapter changes on both computers for two minutes break no rule.'''
    print(f'chaos seed {CHAOS_SEED} (again: make chaos MINUTES=2 SEED={CHAOS_SEED})', flush=True)
    chaos = Chaos(world.pellow, set_up(world.computer), world.air_file, random.Random(CHAOS_SEED),
                  say=lambda line: print(line, flush=True))
    if not chaos.run(120):
        raise CaseFailed('rules broken: ' + '; '.join(chaos.broken))


def left_behind(folder, prefix):
    '''Processes that run with files under folder, and namespaces with the prefix.'''
    processes = []
    for path in glob.glob('/proc/[0-9]*/environ'):
        try:
            with open(path, 'rb') as f:
                if folder.encode() in f.read():
                    processes.append(int(path.split('/')[2]))
        except OSError:
            continue
    listed = subprocess.run(['ip', 'netns', 'list'], capture_output=True, text=True).stdout.split('\n')
    namespaces = [line.split()[0] for line in listed if line.startswith(prefix)]
    return processes, namespaces


def case_story_stopped_anywhere(world):
    '''Ctrl-C (or SIGTERM) at any moment of the story, from its first tenth of a
    second on, leaves no process, namespace, mount or file behind.'''
    rng = random.Random(7)
    story = os.path.join(ROOT, 'scripts', 'simulation', 'two_computers.py')
    moments = [0.1, 0.3, 0.7, 1.2] + [rng.uniform(1.5, 15) for _ in range(3)]
    for moment in moments:
        folder = tempfile.mkdtemp(prefix='pellow-story-', dir=world.work)
        os.chmod(folder, 0o755)
        # Pellow by a link in that folder: the story keeps its pictures and logs beside it.
        os.symlink(world.pellow, os.path.join(folder, 'pellow'))
        how = rng.choice([signal.SIGINT, signal.SIGTERM])
        run = subprocess.Popen(['/usr/bin/python3', story, os.path.join(folder, 'pellow')],
                               env=dict(os.environ, TMPDIR=folder), stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, start_new_session=True)
        time.sleep(moment)
        run.send_signal(how)
        output = run.communicate(timeout=60)[0].decode(errors='replace')
        processes, namespaces = left_behind(folder, f'pellow-sim-{run.pid}-')
        # Killed outright only when the signal came before it made anything.
        check(run.returncode in (130, -how), f'{how.name} after {moment:.2f} s: exit {run.returncode}\n{output}')
        check(not processes, f'{how.name} after {moment:.2f} s left processes {processes}')
        check(not namespaces, f'{how.name} after {moment:.2f} s left namespaces {namespaces}')
        work = [name for name in os.listdir(folder) if name.startswith('pellow-simulation-')]
        check(not work, f'{how.name} after {moment:.2f} s left {work}')
        print(f'{how.name} after {moment:.2f} s: exit {run.returncode}, nothing left', flush=True)


CASES = {
    'chaos_two_minutes': case_chaos_two_minutes,
    'story_stopped_anywhere': case_story_stopped_anywhere,
}
