'''Keyed peers against a stranger on the LAN: a spoofed DNS-SD record, a
replayed or stale signed request, an unsigned one from the peer's own
address, an endless reply, and the real peer moving to a new address.'''

import base64
import json
import os
import subprocess
import tempfile
import time
import uuid

from fault_world import (CaseFailed, base_preferences, check, in_namespace, listener_port, logged, resident_kib,
                         switch, take_back, two_computers, wait_until)

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'trust_tools.py')
DESK, LAPTOP = '169.254.10.1', '169.254.10.2'


def saved_peer(computer):
    with open(computer.preferences_file()) as f:
        stored = json.load(f)
    return json.loads(base64.b64decode(stored['networkDevices']['$data']))[0]


def identity(computer):
    with open(computer.preferences_file()) as f:
        return json.load(f)['peerIdentityID']


def short(text):
    return text.replace('-', '').strip().upper()[:6]


def where(peer):
    '''What discovery must not move: who the saved peer is and where.'''
    return {key: peer.get(key) for key in ('id', 'name', 'host', 'port', 'publicKey')}


def keyed_pair(world):
    '''Desk holds the devices; both have pinned each other's key at the first answer.'''
    desk, laptop = two_computers(world)
    wait_until('both pinned the other key',
               lambda: all('publicKey' in saved_peer(c) and 'keyPinnedAt' in saved_peer(c) for c in (desk, laptop)),
               40)
    return desk, laptop


def tool(netns, *args, timeout=60):
    process = in_namespace(netns, TOOLS, *args)
    return process.communicate(timeout=timeout)[0].strip()


def request(netns, host, port, text):
    return tool(netns, 'send', host, str(port), (text + '\0').encode().hex())


def listener_ports(computer):
    computer.new_log_lines()
    return [int(line.rsplit(' ', 1)[1]) for line in computer.log_lines if 'Listener ready: Port ' in line]


def nothing_released(world, desk, before):
    time.sleep(2)
    check(world.holders() == {'Desk'}, f'the devices moved: {world.holders()}')
    check(where(saved_peer(desk)) == before, f'the saved peer changed: {where(saved_peer(desk))} from {before}')


def case_dns_sd_spoof(world):
    '''A stranger with its own avahi-daemon publishes the saved peer's id
    (avahi-publish -s) with its own address and port, and asks for a release.'''
    desk, laptop = keyed_pair(world)
    before = where(saved_peer(desk))
    stranger = world.computer('Stranger', {})
    fake = in_namespace(stranger.netns, TOOLS, 'answer', '0.0.0.0', '4711', '90')
    check(fake.stdout.readline().strip() == 'ready', 'the stranger has no listener')
    laptop_id = identity(laptop)
    stranger.spawn(['avahi-publish', '-s', f'Pellow-{short(laptop_id)}-Laptop', '_pellow._tcp', '4711',
                    f'id={laptop_id}', 'name=Laptop'], private_run=False)
    wait_until("Desk sees the stranger's record and keeps the peer",
               lambda: logged(desk, "A record with the saved peer's id but not its pinned key changes nothing"), 30)
    reply = request(stranger.netns, DESK, listener_port(desk), 'PLEASE_RELEASE')
    check(reply == 'OP_FAILED', f'the stranger got {reply!r}')
    check(logged(desk, ': unsigned'), "the stranger's request was not refused as unsigned")
    nothing_released(world, desk, before)
    take_back(world, desk, laptop)
    check(where(saved_peer(desk)) == before, 'the saved peer moved to the stranger')
    fake.kill()
    fake.wait()


def case_replayed_signed_please_release(world):
    '''Laptop's signed PLEASE_RELEASE, captured on the wire, is replayed by a
    stranger once Desk holds the devices again.'''
    desk, laptop = keyed_pair(world)
    sniffer = in_namespace(desk.netns, TOOLS, 'sniff', 'eth0', 'PLEASE_RELEASE\nsig1 ', '90')
    time.sleep(1)
    switch(laptop, world.pellow)
    wait_until('Laptop holds the devices', lambda: world.holders() == {'Laptop'}, 60)
    captured = sniffer.communicate(timeout=100)[0].strip()
    check(captured, 'no signed PLEASE_RELEASE was seen on the wire')
    switch(desk, world.pellow)
    wait_until('Desk holds the devices again', lambda: world.holders() == {'Desk'}, 60)
    before = where(saved_peer(desk))
    stranger = world.network.add_host(3)
    reply = tool(stranger, 'send', DESK, str(listener_port(desk)), captured + '00')
    check(reply == 'OP_FAILED', f'the replay got {reply!r}')
    check(logged(desk, ': counter not above the last accepted'), 'the replay was not refused for its counter')
    nothing_released(world, desk, before)


def signed_detail(computer, command, sender_id, receiver_id, timestamp_ms, counter):
    '''A signature detail made with that computer's own key file.'''
    message = '\n'.join(['pellow-sig1', command, short(sender_id), short(receiver_id), str(timestamp_ms),
                         str(counter)])
    key = os.path.join(computer.dir, 'config', 'pellow', 'peer-identity.key')
    with tempfile.NamedTemporaryFile() as f:
        f.write(message.encode())
        f.flush()
        signature = subprocess.run(['openssl', 'pkeyutl', '-sign', '-inkey', key, '-rawin', '-in', f.name],
                                   capture_output=True, check=True).stdout
    encoded = base64.urlsafe_b64encode(signature).decode().rstrip('=')
    return f'sig1 {timestamp_ms} {counter} {encoded}'


def case_stale_signed_please_release(world):
    '''A PLEASE_RELEASE rightly signed with Laptop's key, from Laptop's
    address, but stamped five minutes ago.'''
    desk, laptop = keyed_pair(world)
    before = where(saved_peer(desk))
    now_ms = int(time.time() * 1000)
    detail = signed_detail(laptop, 'PLEASE_RELEASE', identity(laptop), identity(desk), now_ms - 300_000,
                           now_ms + 10**9)
    reply = request(laptop.netns, DESK, listener_port(desk), 'PLEASE_RELEASE\n' + detail)
    check(reply == 'OP_FAILED', f'the stale request got {reply!r}')
    check(logged(desk, ': time stamp more than 2 minutes away'), 'the stale request was not refused for its time')
    nothing_released(world, desk, before)


def case_unsigned_please_release_from_the_peer_address(world):
    '''Once Laptop's key is pinned, its own address alone counts for nothing.'''
    desk, laptop = keyed_pair(world)
    before = where(saved_peer(desk))
    reply = request(laptop.netns, DESK, listener_port(desk), 'PLEASE_RELEASE')
    check(reply == 'OP_FAILED', f'the unsigned request got {reply!r}')
    check(logged(desk, ': unsigned'), 'the unsigned request was not refused as unsigned')
    nothing_released(world, desk, before)


def case_endless_reply(world):
    '''Whatever answers at the saved peer's address sends bytes without end:
    each health check ends at 64 KiB, memory stays flat and the listener answers.'''
    desk = world.computer('Desk', {})
    endless = in_namespace(desk.netns, TOOLS, 'endless', DESK, '1', '120')
    check(endless.stdout.readline().strip() == 'ready', 'no endless replier')
    laptop = world.computer('Laptop', base_preferences(identity=str(uuid.uuid4()).upper(),
                                                       peer_identity=str(uuid.uuid4()).upper(), peer_name='Desk',
                                                       peer_host=DESK, autoConnect=False))
    laptop.start_pellow(world.pellow)
    wait_until('Laptop listens', lambda: logged(laptop, 'Listener ready'), 20)
    port = listener_port(laptop)
    before = resident_kib(laptop.pellow.pid)
    dropped = 'Reply dropped: no delimiter within 65536 bytes'
    wait_until('a health check ends at the limit', lambda: logged(laptop, dropped), 20)
    during = request(desk.netns, LAPTOP, port, 'HEALTH_CHECK')
    check(during == 'OP_SUCCESS', f'the listener answered {during!r} during the endless reply')
    wait_until('the next health check ends at the limit too',
               lambda: logged(laptop, dropped) and sum(dropped in line for line in laptop.log_lines) >= 2, 30)
    after = resident_kib(laptop.pellow.pid)
    print(f'endless reply: resident {before} KiB before, {after} KiB after two health checks')
    check(after - before < 64 * 1024, f'memory grew by {after - before} KiB')
    later = request(desk.netns, LAPTOP, port, 'HEALTH_CHECK')
    check(later == 'OP_SUCCESS', f'the listener answered {later!r} afterwards')
    check(laptop.pellow.poll() is None, 'Laptop stopped')
    endless.kill()
    endless.wait()


def case_peer_moves_to_a_new_address(world):
    '''Laptop comes back listening elsewhere (a restart, a new port): Desk
    moves its saved peer only once the new address answered with Laptop's
    key, and switching works both ways.'''
    desk, laptop = keyed_pair(world)
    old = where(saved_peer(desk))
    laptop.stop_pellow()
    laptop.start_pellow(world.pellow)
    wait_until('Laptop listens again', lambda: len(listener_ports(laptop)) == 2, 20)
    new_port = listener_ports(laptop)[-1]
    wait_until('Desk moved its saved peer to the new port', lambda: saved_peer(desk).get('port') == new_port, 60)
    # The preferences are written before the line is logged.
    wait_until('Desk logged the move', lambda: logged(desk, 'Peer proved its key from '), 5)
    check({k: v for k, v in where(saved_peer(desk)).items() if k not in ('host', 'port')}
          == {k: v for k, v in old.items() if k not in ('host', 'port')}, 'the saved peer is someone else now')
    switch(laptop, world.pellow)
    wait_until('Laptop takes the devices', lambda: world.holders() == {'Laptop'}, 60)
    switch(desk, world.pellow)
    wait_until('Desk takes them back at the new address', lambda: world.holders() == {'Desk'}, 60)


CASES = {
    'dns_sd_spoof': case_dns_sd_spoof,
    'replayed_signed_please_release': case_replayed_signed_please_release,
    'stale_signed_please_release': case_stale_signed_please_release,
    'unsigned_please_release_from_the_peer_address': case_unsigned_please_release_from_the_peer_address,
    'endless_reply': case_endless_reply,
    'peer_moves_to_a_new_address': case_peer_moves_to_a_new_address,
}
