'''LAN strangers against one computer's listener: idle connections beyond its
descriptor limit, requests as fast as they go, slow senders, oversized and
invalid input, and a stranger's PLEASE_RELEASE. Runs as a program inside the
stranger's namespace and prints one JSON line of what it saw.

Usage: flood.py HOST PORT SECONDS
       flood.py --latency HOST PORT COUNT   (HEALTH_CHECK round trips, in ms)'''

import json
import resource
import socket
import sys
import threading
import time

IDLE_CONNECTIONS = 1200
REQUESTS = 5000
SLOW_SENDERS = 50


def exchange(host, port, payload, timeout=5.0):
    '''One request; the reply up to the delimiter, or None.'''
    try:
        with socket.create_connection((host, port), timeout=timeout) as s:
            s.sendall(payload)
            reply = b''
            while not reply.endswith(b'\0'):
                chunk = s.recv(4096)
                if not chunk:
                    break
                reply += chunk
            return reply.rstrip(b'\0')
    except OSError:
        return None


def hold_idle(host, port, held, stop):
    for _ in range(IDLE_CONNECTIONS):
        if stop.is_set():
            return
        try:
            held.append(socket.create_connection((host, port), timeout=2))
        except OSError:
            time.sleep(0.01)


def slow_sender(host, port, stop):
    try:
        with socket.create_connection((host, port), timeout=2) as s:
            for byte in b'HEALTH_CHECK':
                if stop.wait(1.0):
                    return
                s.send(bytes([byte]))
    except OSError:
        pass


def requests(host, port, count, answered):
    for _ in range(count):
        if exchange(host, port, b'HEALTH_CHECK\0', timeout=2) == b'OP_SUCCESS':
            answered.append(1)


def latency(host, port, count):
    times = []
    for _ in range(count):
        start = time.monotonic()
        if exchange(host, port, b'HEALTH_CHECK\0') == b'OP_SUCCESS':
            times.append((time.monotonic() - start) * 1000)
        time.sleep(0.05)
    print(json.dumps(times), flush=True)


def text(reply):
    return None if reply is None else reply.decode(errors='replace')


def main():
    # Room for the idle connections on this side.
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 8192), hard))
    if sys.argv[1] == '--latency':
        latency(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    host, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    stop = threading.Event()
    held, answered = [], []
    threads = [threading.Thread(target=hold_idle, args=(host, port, held, stop))]
    threads += [threading.Thread(target=slow_sender, args=(host, port, stop)) for _ in range(SLOW_SENDERS)]
    threads += [threading.Thread(target=requests, args=(host, port, REQUESTS // 10, answered)) for _ in range(10)]
    for thread in threads:
        thread.start()
    oversized = exchange(host, port, b'HEALTH_CHECK' * 20000)
    invalid = exchange(host, port, b'\xff\xfe\xfd\0')
    stranger_release = exchange(host, port, b'PLEASE_RELEASE\0')
    time.sleep(seconds)
    stop.set()
    for thread in threads:
        thread.join()
    for s in held:
        s.close()
    print(json.dumps({'idle_held': len(held), 'requests_answered': len(answered),
                      'oversized_reply': text(oversized), 'invalid_reply': text(invalid),
                      'stranger_release_reply': text(stranger_release)}),
          flush=True)


if __name__ == '__main__':
    main()
