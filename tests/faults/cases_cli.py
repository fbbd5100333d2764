'''The command line and the instance's socket under faults: another local
user's runtime folder, an instance that sleeps while a client waits, and a
crowd of clients on the socket.'''

import os
import pwd
import signal
import socket
import subprocess
import threading
import time

from fault_world import CaseFailed, base_preferences, check, logged, wait_until

NO_PRIVATE_FOLDER = 'pellow: No private folder for the instance lock: '


def _other_user():
    '''A second local user, made for the case; userdel removes it.'''
    name = f'pellow-other-{os.getpid()}'
    subprocess.run(['useradd', '--system', '--no-create-home', '--shell', '/usr/sbin/nologin', name], check=True)
    return name


def _in_private_tmp(world, script, runtime=None):
    '''A shell script with a /tmp of its own (an empty tmpfs, sticky as /tmp
    is), so the fallback folder of this machine's real /tmp is never touched.
    The real /tmp stays in reach under /mnt/tmp, for a build that lives there.'''
    environment = dict(os.environ, QT_QPA_PLATFORM='offscreen', XDG_CONFIG_HOME='/tmp/config',
                       DBUS_SESSION_BUS_ADDRESS='unix:path=/nonexistent', DBUS_SYSTEM_BUS_ADDRESS='unix:path=/nonexistent',
                       PELLOW=world.pellow)
    for key in ('XDG_RUNTIME_DIR', 'DISPLAY', 'WAYLAND_DISPLAY'):
        environment.pop(key, None)
    if runtime:
        environment['XDG_RUNTIME_DIR'] = runtime
    prologue = ('set -u; mount -n -t tmpfs tmpfs /mnt; mkdir /mnt/tmp; mount -n --bind /tmp /mnt/tmp; '
                'mount -n -t tmpfs -o mode=1777 tmpfs /tmp; case "$PELLOW" in /tmp/*) PELLOW="/mnt$PELLOW";; esac; ')
    return subprocess.run(['unshare', '--mount', '--propagation', 'private', 'sh', '-c', prologue + script],
                          env=environment, capture_output=True, text=True, timeout=60)


def case_runtime_folder_of_another_user(world):
    '''Without XDG_RUNTIME_DIR, or with one Pellow may not use, the fallback
    folder that another local user made (or one others may enter) is never
    used: a start and --status say so in one line and exit 69, and no Pellow
    runs. A folder of its own, with mode 0700, works.'''
    other = _other_user()
    try:
        entry = pwd.getpwnam(other)
        as_other = f'setpriv --reuid={entry.pw_uid} --regid={entry.pw_gid} --clear-groups'
        uid = os.geteuid()
        fallback = f'/tmp/pellow-{uid}'
        made_by_other = f'{as_other} mkdir -m {{mode}} {fallback}; '
        refusals = {
            'made by the other user, open to all': (made_by_other.format(mode='1777'), None),
            'made by the other user, private to them': (made_by_other.format(mode='0700'), None),
            'made by this user, open to others': (f'mkdir -m 0755 {fallback}; ', None),
            "XDG_RUNTIME_DIR the other user's, the fallback theirs too":
                (f'{as_other} mkdir -m 0700 /tmp/other; ' + made_by_other.format(mode='0700'), '/tmp/other'),
        }
        for name, (setup, runtime) in refusals.items():
            # A lock the other user holds there, as they would to stand in for Pellow.
            script = (setup + f'{as_other} sh -c "exec 9>>{fallback}/pellow.lock && flock -n 9 && exec sleep 30" '
                      '>/dev/null 2>&1 & holder=$!; '
                      '"$PELLOW"; echo "start $?"; "$PELLOW" --status; echo "status $?"; '
                      f'ls -a {fallback} | grep -c pellow.socket; kill $holder 2>/dev/null; wait')
            result = _in_private_tmp(world, script, runtime)
            lines = result.stderr.splitlines()
            check(result.stdout.split('\n')[:3] == ['start 69', 'status 69', '0'],
                  f'{name}: {result.stdout!r} {result.stderr!r}')
            check(len(lines) == 2 and all(line.startswith(NO_PRIVATE_FOLDER) for line in lines),
                  f'{name}: not one line each: {result.stderr!r}')
        # With no folder there, Pellow makes its own and is the one instance.
        script = (f'"$PELLOW" & pellow=$!; i=0; until "$PELLOW" --status >/dev/null 2>&1; do sleep 0.1; '
                  'i=$((i+1)); [ $i -lt 150 ] || break; done; '
                  f'stat -c "%U %a" {fallback}; "$PELLOW"; echo "second $?"; '
                  '"$PELLOW" --status | head -1; kill $pellow; wait $pellow')
        result = _in_private_tmp(world, script)
        check(result.stdout.splitlines()[:3] == [f'{pwd.getpwuid(uid).pw_name} 700', 'second 0', 'State: unknown'],
              f'a folder of its own: {result.stdout!r} {result.stderr!r}')
    finally:
        subprocess.run(['userdel', other], capture_output=True)


def _settled_computer(world):
    desk = world.computer('Desk', base_preferences(autoConnect=False))
    desk.start_pellow(world.pellow)
    wait_until('Pellow answers', lambda: desk.call(world.pellow, '--status', timeout=10).returncode == 0, 30)
    return desk


def case_switch_given_up_never_runs(world):
    '''Pellow is stopped while --switch waits: the client gives up (69, "does
    not answer"), and when Pellow runs again the switch is not carried out.'''
    desk = _settled_computer(world)
    before = desk.call(world.pellow, '--status').stdout
    os.killpg(desk.pellow.pid, signal.SIGSTOP)
    try:
        started = time.monotonic()
        result = desk.call(world.pellow, '--switch', timeout=30)
        waited = time.monotonic() - started
    finally:
        os.killpg(desk.pellow.pid, signal.SIGCONT)
    check(result.returncode == 69, f'--switch exited {result.returncode}: {result.stderr!r}')
    check(result.stderr == 'pellow: Pellow is running but does not answer.\n', f'--switch said {result.stderr!r}')
    check(waited < 8, f'--switch waited {waited:.1f} s')
    wait_until('Pellow answers again', lambda: desk.call(world.pellow, '--status', timeout=10).returncode == 0, 20)
    wait_until('the late request logged', lambda: logged(desk, 'Switch request not carried out'), 10)
    check(not desk.log_contains('Switch requested by another process'), 'the switch ran after its client gave up')
    check(not world.workers(desk), 'a worker started after the client gave up')
    check(desk.call(world.pellow, '--status').stdout == before, 'the state changed after the client gave up')


def _cpu_seconds(pid):
    with open(f'/proc/{pid}/stat') as f:
        fields = f.read().rsplit(')', 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf('SC_CLK_TCK')


def _descriptors(pid):
    return len(os.listdir(f'/proc/{pid}/fd'))


def case_crowd_on_the_instance_socket(world):
    '''Hundreds of clients hold connections to the instance socket and more
    keep coming, with Pellow a few descriptors short of its limit: it does not
    spin (little CPU while the crowd lasts), and once the crowd has gone it
    answers at once with no descriptor left over.'''
    desk = _settled_computer(world)
    pid = desk.pellow.pid
    path = os.path.join(desk.dir, 'runtime', 'pellow.socket')
    baseline = _descriptors(pid)
    # Room for fewer connections than the cap would take: accepting meets
    # EMFILE. The sanitizers need descriptors of their own for their checks
    # (they take memory they cannot probe for freed memory), so under them
    # only the cap is met.
    starved = os.environ.get('PELLOW_SANITIZED') != '1'
    limit = baseline + 12
    if starved:
        subprocess.run(['prlimit', f'--pid={pid}', f'--nofile={limit}:{limit}'], check=True)
    stop = threading.Event()
    held = []

    def crowd():
        while not stop.is_set():
            try:
                s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                s.setblocking(False)
                s.connect(path)
                held.append(s)
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                time.sleep(0.01)
            if len(held) > 800:
                held.pop(0).close()

    threads = [threading.Thread(target=crowd) for _ in range(4)]
    for thread in threads:
        thread.start()
    try:
        time.sleep(1.0)
        cpu_before = _cpu_seconds(pid)
        time.sleep(5.0)
        cpu_share = (_cpu_seconds(pid) - cpu_before) / 5.0
        peak = _descriptors(pid)
    finally:
        stop.set()
        for thread in threads:
            thread.join()
        for s in held:
            s.close()
    print(f'crowd: Pellow used {cpu_share:.0%} of a CPU, {peak} descriptors'
          + (f' (limit {limit})' if starved else f' ({baseline} before)'))
    check(cpu_share < 0.25, f'Pellow used {cpu_share:.0%} of a CPU while the crowd lasted')
    check(desk.pellow.poll() is None, 'Pellow stopped')
    if starved:
        check(logged(desk, 'Control socket cannot accept'), 'the shortage of descriptors was not logged')
    else:
        check(peak <= baseline + 32 + 4, f'{peak} descriptors: more connections than the cap')
    started = time.monotonic()
    wait_until('Pellow answers after the crowd', lambda: desk.call(world.pellow, '--status', timeout=10).returncode == 0,
               15)
    print(f'answered {time.monotonic() - started:.2f} s after the crowd left')
    wait_until('no descriptor left over', lambda: _descriptors(pid) <= baseline, 15)


CASES = {
    'runtime_folder_of_another_user': case_runtime_folder_of_another_user,
    'switch_given_up_never_runs': case_switch_given_up_never_runs,
    'crowd_on_the_instance_socket': case_crowd_on_the_instance_socket,
}
