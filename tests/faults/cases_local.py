'''Faults of one computer's own data and state: a full disk under a save, a
quit in the middle of a switch, what Uninstall leaves, and updates.'''

import base64
import hashlib
import json
import os
import signal
import socket
import struct
import subprocess
import time

from fault_world import CaseFailed, base_preferences, check, logged, reachable, take_over, wait_until

PYTHON = '/usr/bin/python3'  # Debian's, as the suite itself runs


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
        # Nothing half-written is left: the filler, the preferences and the identity key made at first start.
        left = sorted(name for name in os.listdir(folder) if name != 'peer-identity.key')
        check(left == ['filler', os.path.basename(desk.preferences_file())], f'left in the folder: {left}')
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


def click(computer, x, y):
    result = computer.call('xdotool', 'mousemove', str(x), str(y), 'click', '1')
    check(result.returncode == 0, f'xdotool failed: {result.stderr.strip()}')


def destructive_button_centre(computer):
    '''Where the light red of a destructive button ("Uninstall") is on the
    screen, from Xvfb's frame buffer (XWD, 32 bits a pixel); nothing when
    there is none. A dimmed page behind a confirmation shows it grey.'''
    with open(os.path.join(computer.dir, 'Xvfb_screen0'), 'rb') as f:
        data = f.read()
    fields = struct.unpack('>25I', data[:100])
    header_size, width, height, byte_order, bytes_per_line, ncolors = (fields[0], fields[4], fields[5], fields[7],
                                                                       fields[12], fields[19])
    pixels = data[header_size + 12 * ncolors:]
    found = []
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
        for x in range(width):
            b, g, r = (row[4 * x], row[4 * x + 1], row[4 * x + 2]) if byte_order == 0 else \
                (row[4 * x + 3], row[4 * x + 2], row[4 * x + 1])
            if 225 <= r <= 245 and 200 <= g <= 222 and 200 <= b <= 222 and r - g >= 15:
                found.append((x, y))
    if not found:
        return None
    return (sum(x for x, _ in found) // len(found), sum(y for _, y in found) // len(found))


def uninstall_through_the_popover(computer, executable, just_before=None):
    '''What a person does: open the popover, the gear, "Uninstall", and
    "Uninstall" again to confirm. The gear is at the popover's top right
    under the tray; each "Uninstall" is found by its light red.'''
    before = None
    # A click on the gear before the popover is mapped is a press elsewhere and
    # closes it: then the popover is asked for again.
    for attempt in range(3):
        computer.new_log_lines()
        asked = sum('asked for the popover' in line for line in computer.log_lines)
        computer.call(executable, timeout=10)
        wait_until('the popover asked for', lambda: computer.new_log_lines() is not None and sum(
            'asked for the popover' in line for line in computer.log_lines) > asked, 10)
        time.sleep(1.0)
        click(computer, 773, 51)
        try:
            wait_until('"Uninstall" on the settings page', lambda: destructive_button_centre(computer), 10)
            break
        except CaseFailed:
            if attempt == 2:
                raise
    for step in ('settings-page', 'confirmation'):
        wait_until(f'"Uninstall" on the {step}',
                   lambda: destructive_button_centre(computer) not in (None, before), 20)
        time.sleep(0.3)  # drawn whole
        before = destructive_button_centre(computer)
        if step == 'confirmation' and just_before:
            just_before()
        click(computer, *before)
    wait_until('Uninstall started', lambda: logged(computer, 'Uninstalling quendal.pellow.app.macos'), 10)
    computer.pellow.wait(timeout=10)


def files_under(folder):
    found = []
    for top, _, names in os.walk(folder):
        found += [os.path.join(top, name) for name in names]
    return sorted(found)


def case_uninstall_leaves_no_file_behind(world):
    '''Uninstall while the saved peer's health checks keep changing what the
    peer registry gathers for its delayed save: once Pellow has quit, no file
    of Pellow's is left in the configuration folder.'''
    ids = {'Desk': '11111111-2222-3333-4444-555555555555'.replace('-', '').upper(),
           'Laptop': '66666666-7777-8888-9999-AAAAAAAAAAAA'.replace('-', '').upper()}
    desk = world.computer('Desk', base_preferences(identity=ids['Desk'], peer_identity=ids['Laptop'],
                                                   peer_name='Laptop', peer_host='169.254.10.2'))
    laptop = world.computer('Laptop', base_preferences(identity=ids['Laptop'], peer_identity=ids['Desk'],
                                                       peer_name='Desk', peer_host='169.254.10.1',
                                                       autoConnect=False))
    desk.start_display()
    # Each request is a debug line: turned on here to see the exchange.
    desk.env['QT_LOGGING_RULES'] = 'quendal.pellow.app.macos.NetworkService.debug=true'
    desk.start_pellow(world.pellow)
    laptop.start_pellow(world.pellow)
    wait_until('Desk reaches Laptop', lambda: reachable(desk, world.pellow), 40)

    def peer_exchange():
        '''Confirms right after a health check with the peer: its reachability
        save is then still gathering.'''
        desk.new_log_lines()
        seen = len(desk.log_lines)
        wait_until('a health check with Laptop', lambda: any(
            'Client got response' in line or 'Listener got message' in line for line in desk.new_log_lines()), 30)
        check(len(desk.log_lines) > seen, 'no exchange seen')
    uninstall_through_the_popover(desk, world.pellow, peer_exchange)
    config = os.path.join(desk.dir, 'config')
    time.sleep(1.5)  # past the registry's gathering delay, had anything been left to run
    check(files_under(config) == [], f'left in the configuration folder: {files_under(config)}')
    check(not os.path.exists(os.path.join(config, 'pellow')), 'the pellow folder is still there')


def case_uninstall_moves_only_what_it_installed(world):
    '''A user's installation whose list of files was made to name folders and
    a path through a symbolic link: Uninstall moves Pellow's own regular files
    to the Trash and nothing else, with a line for each entry it skips.'''
    desk = world.computer('Desk', base_preferences())
    prefix = os.path.join(desk.dir, 'home', '.local')
    build = os.path.dirname(world.pellow)
    subprocess.run(['cmake', '--install', build, '--prefix', prefix], check=True, capture_output=True)
    others = [os.path.join(prefix, 'bin', 'other-program'),
              os.path.join(prefix, 'share', 'applications', 'other-program.desktop')]
    elsewhere = os.path.join(world.work, 'elsewhere')
    os.makedirs(elsewhere)
    for path in others + [os.path.join(elsewhere, 'README.md')]:
        with open(path, 'w') as f:
            f.write('not Pellow\'s')
    os.symlink(elsewhere, os.path.join(prefix, 'share', 'help'))
    listed = os.path.join(prefix, 'share', 'pellow', 'installed-files')
    with open(listed) as f:
        own = [line.strip() for line in f if line.strip()]
    with open(listed, 'a') as f:
        f.write('bin\nshare/applications\nshare/help/README.md\n')
    installed = os.path.join(prefix, 'bin', 'pellow')
    desk.start_display()
    desk.start_pellow(installed)
    wait_until('the installed Pellow started', lambda: logged(desk, 'Device manager started'), 20)
    uninstall_through_the_popover(desk, installed)
    desk.new_log_lines()
    for entry, reason in (('bin', 'a folder'), ('share/applications', 'a folder'),
                          ('share/help/README.md', f'a symbolic link on the way ({prefix}/share/help)')):
        check(desk.log_contains(f'Not moving {entry} to the Trash: {reason}'), f'no line for skipping {entry}')
    for path in others + [os.path.join(elsewhere, 'README.md')]:
        check(os.path.exists(path), f'{path} was moved')
    for entry in own:
        check(not os.path.exists(os.path.join(prefix, entry)), f'{entry} of Pellow was left in place')
    trash = os.path.join(prefix, 'share', 'Trash', 'files')
    check(len(os.listdir(trash)) == len(own), f'the Trash holds {sorted(os.listdir(trash))}')


APPCAST = '''<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel><item>
<title>Pellow {short}</title><sparkle:version>{version}</sparkle:version>
<sparkle:shortVersionString>{short}</sparkle:shortVersionString>
<enclosure url="{url}" length="{length}" sparkle:edSignature="{signature}"/></item></channel></rss>
'''

# Sends the head of a long answer, then a byte a second for as long as it is read.
TRICKLE = '''
import socket, sys, time
server = socket.create_server(("127.0.0.1", 0))
print(server.getsockname()[1], flush=True)
client, _ = server.accept()
client.recv(65536)
client.sendall(b"HTTP/1.1 200 OK\\r\\nContent-Length: 100000\\r\\n\\r\\n<?xml")
try:
    for _ in range(600):
        time.sleep(1)
        client.sendall(b" ")
except OSError:
    pass
'''


def free_port():
    with socket.socket() as probe:
        probe.bind(('127.0.0.1', 0))
        return probe.getsockname()[1]


class UpdateServer:
    '''python3's http.server on 127.0.0.1 over a folder of releases, and a
    release key made with OpenSSL, signing as a release maker would.'''

    def __init__(self, work):
        self.root = os.path.join(work, 'updates')
        os.makedirs(self.root)
        self.key = os.path.join(work, 'release-key.pem')
        subprocess.run(['openssl', 'genpkey', '-algorithm', 'ed25519', '-out', self.key], check=True,
                       capture_output=True)
        der = subprocess.run(['openssl', 'pkey', '-in', self.key, '-pubout', '-outform', 'DER'], check=True,
                             capture_output=True).stdout
        self.public_key = base64.b64encode(der[-32:]).decode()
        self.port = free_port()
        self.process = subprocess.Popen([PYTHON, '-m', 'http.server', '--bind', '127.0.0.1', '--directory',
                                         self.root, str(self.port)], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        wait_until('the update server listening', self.listening, 10)

    def listening(self):
        with socket.socket() as probe:
            return probe.connect_ex(('127.0.0.1', self.port)) == 0

    def url(self, name):
        return f'http://127.0.0.1:{self.port}/{name}'

    def sign(self, version, short, content):
        statement = (f'Pellow release\nversion={version}\nshortVersion={short}\nlength={len(content)}\n'
                     f'sha256={hashlib.sha256(content).hexdigest()}\n').encode()
        # Ed25519 signs the whole message at once: OpenSSL reads it from a file, not a pipe.
        path = os.path.join(os.path.dirname(self.key), 'statement')
        with open(path, 'wb') as f:
            f.write(statement)
        return subprocess.run(['openssl', 'pkeyutl', '-sign', '-rawin', '-inkey', self.key, '-in', path],
                              check=True, capture_output=True).stdout

    def publish(self, feed, version, short, file_name, signature):
        with open(os.path.join(self.root, file_name), 'rb') as f:
            length = len(f.read())
        with open(os.path.join(self.root, feed), 'w') as f:
            f.write(APPCAST.format(version=version, short=short, url=self.url(file_name), length=length,
                                   signature=base64.b64encode(signature).decode()))

    def stop(self):
        self.process.terminate()
        self.process.wait()


def probe(world, feed_url, key, current, downloads):
    program = os.path.join(os.path.dirname(world.pellow), 'tests', 'app', 'update', 'update_probe')
    result = subprocess.run([program, feed_url, key, current, downloads], capture_output=True, text=True,
                            timeout=180)
    check(result.returncode == 0, f'update_probe failed: {result.stderr.strip()}')
    return json.loads(result.stdout.strip().splitlines()[-1])


DOWNLOADED, CHECK_FAILED, DOWNLOAD_REJECTED = 7, 4, 9


def case_older_signed_release_offered_as_newer(world):
    '''An altered feed offers the signed 1.2 release as 1.10: the download is
    rejected and nothing is kept. The same file offered as what it was signed
    as verifies, so the signing the README tells a release maker works.'''
    server = UpdateServer(world.work)
    try:
        old = b'Pellow 1.2 release package. ' * 500
        with open(os.path.join(server.root, 'pellow_1.2.0_amd64.deb'), 'wb') as f:
            f.write(old)
        signature = server.sign('1.2.0', '1.2', old)
        server.publish('replayed.xml', '1.10.0', '1.10', 'pellow_1.2.0_amd64.deb', signature)
        server.publish('genuine.xml', '1.2.0', '1.2', 'pellow_1.2.0_amd64.deb', signature)

        downloads = os.path.join(world.work, 'Downloads-replayed')
        end = probe(world, server.url('replayed.xml'), server.public_key, '1.1', downloads)
        check(end['offered'] == '1.10.0', f'the replayed release was not what the feed offered: {end}')
        check(end['phase'] == DOWNLOAD_REJECTED, f'the replayed release was not rejected: {end}')
        check('signature does not match' in end['detail'], f'the rejection does not name the signature: {end}')
        check(end['files'] == [] and end['opened'] == 0, f'the replayed release was kept or opened: {end}')

        downloads = os.path.join(world.work, 'Downloads-genuine')
        end = probe(world, server.url('genuine.xml'), server.public_key, '1.1', downloads)
        check(end['phase'] == DOWNLOADED and end['files'] == ['pellow_1.2.0_amd64.deb'],
              f'the genuine release did not verify: {end}')
    finally:
        server.stop()


def case_trickling_update_server(world):
    '''A server that sends a byte a second never lets the idle time-out pass:
    the check ends at its whole time limit, 60 s, with a line that says so.'''
    trickle = subprocess.Popen([PYTHON, '-c', TRICKLE], stdout=subprocess.PIPE, text=True)
    try:
        port = int(trickle.stdout.readline())
        end = probe(world, f'http://127.0.0.1:{port}/appcast.xml', base64.b64encode(b'k' * 32).decode(), '1.0',
                    os.path.join(world.work, 'Downloads'))
        print(f'trickling feed given up after {end["seconds"]:.1f} s')
        check(end['phase'] == CHECK_FAILED, f'the trickled check did not fail: {end}')
        check('took too long' in end['detail'], f'the failure does not say why: {end}')
        check(end['seconds'] < 75, f'the check ran {end["seconds"]:.0f} s')
    finally:
        trickle.kill()
        trickle.wait()


CASES = {
    'full_disk_under_a_save': case_full_disk_under_a_save,
    'quit_during_a_slow_connect': case_quit_during_a_slow_connect,
    'older_signed_release_offered_as_newer': case_older_signed_release_offered_as_newer,
    'trickling_update_server': case_trickling_update_server,
    'uninstall_leaves_no_file_behind': case_uninstall_leaves_no_file_behind,
    'uninstall_moves_only_what_it_installed': case_uninstall_moves_only_what_it_installed,
}
