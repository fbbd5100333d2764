'''What a stranger on the LAN does to a keyed peer, as a program run inside a
namespace. Each command is bounded in time and bytes and prints what it saw.

Usage: trust_tools.py send HOST PORT HEX          (one request; prints the reply)
       trust_tools.py sniff IFACE PREFIX SECONDS  (prints the first message seen that starts with PREFIX, hex)
       trust_tools.py endless HOST PORT SECONDS   (answers every connection with bytes and no delimiter)
       trust_tools.py answer HOST PORT SECONDS    (answers every request with OP_SUCCESS)'''

import socket
import sys
import threading
import time

# The most one endless reply sends, past any limit the reader should have.
ENDLESS_BYTES = 512 * 1024 * 1024


def send(host, port, payload):
    try:
        with socket.create_connection((host, int(port)), timeout=15) as s:
            s.sendall(bytes.fromhex(payload))
            reply = b''
            while b'\0' not in reply and len(reply) < 65536:
                chunk = s.recv(4096)
                if not chunk:
                    break
                reply += chunk
            print(reply.split(b'\0')[0].decode(errors='replace'))
    except OSError as error:
        print(f'error: {error}')


def sniff(interface, prefix, seconds):
    sniffer = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.ntohs(3))
    sniffer.bind((interface, 0))
    sniffer.settimeout(0.5)
    end = time.monotonic() + float(seconds)
    wanted = prefix.encode()
    while time.monotonic() < end:
        try:
            frame = sniffer.recv(65536)
        except socket.timeout:
            continue
        start = frame.find(wanted)
        stop = frame.find(b'\0', start)
        if start >= 0 and stop > start:
            print(frame[start:stop].hex(), flush=True)
            return
    print('', flush=True)


def serve(host, port, seconds, handle):
    server = socket.create_server((host, int(port)), family=socket.AF_INET6 if ':' in host else socket.AF_INET)
    server.settimeout(0.5)
    print('ready', flush=True)
    end = time.monotonic() + float(seconds)
    while time.monotonic() < end:
        try:
            connection, _ = server.accept()
        except socket.timeout:
            continue
        threading.Thread(target=handle, args=(connection, end), daemon=True).start()


def endless(connection, end):
    chunk = b'A' * 65536
    sent = 0
    try:
        while sent < ENDLESS_BYTES and time.monotonic() < end:
            sent += connection.send(chunk)
    except OSError:
        pass
    connection.close()


def answer(connection, end):
    try:
        connection.settimeout(5)
        connection.recv(65536)
        connection.sendall(b'OP_SUCCESS\0')
    except OSError:
        pass
    connection.close()


if __name__ == '__main__':
    command, args = sys.argv[1], sys.argv[2:]
    if command == 'send':
        send(*args)
    elif command == 'sniff':
        sniff(*args)
    elif command == 'endless':
        serve(*args, endless)
    elif command == 'answer':
        serve(*args, answer)
    else:
        sys.exit(__doc__)
