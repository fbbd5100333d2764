'''The pairing code a computer shows for its keyed peer, from its own key
file and the key it pinned, as both settings pages compute it.'''

import base64
import hashlib
import json
import os
import subprocess


def own_public_key(computer):
    key_file = os.path.join(os.path.dirname(computer.preferences_file()), 'peer-identity.key')
    der = subprocess.run(['openssl', 'pkey', '-in', key_file, '-pubout', '-outform', 'DER'],
                         capture_output=True, check=True).stdout
    return der[-32:]


def pinned_key(computer):
    '''The saved peer's pinned key, or None while it has none.'''
    try:
        with open(computer.preferences_file()) as f:
            stored = json.load(f)
        peer = json.loads(base64.b64decode(stored['networkDevices']['$data']))[0]
    except (OSError, ValueError, KeyError, IndexError):
        return None
    return base64.b64decode(peer['publicKey']) if 'publicKey' in peer and 'keyPinnedAt' in peer else None


def pairing_code(computer):
    '''What the computer's settings show, or None while its peer is not keyed.'''
    pinned = pinned_key(computer)
    if pinned is None:
        return None
    one, other = sorted((own_public_key(computer), pinned))
    number = int.from_bytes(hashlib.sha256(b'pellow-compare1' + one + other).digest()[:4], 'big') % 1000000
    return f'{number:06d}'[:3] + ' ' + f'{number:06d}'[3:]
