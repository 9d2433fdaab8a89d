#!/usr/bin/env python3
"""Hosts that accept a connection and never say a word: listens on `count`
free ports of 127.0.0.1, prints them on one line, then holds every connection
until its client closes it. Ends on SIGTERM or when its parent goes.
  bench/silent_hosts.py COUNT"""
import os
import selectors
import signal
import socket
import sys

count = int(sys.argv[1])
sel = selectors.DefaultSelector()
listeners = []
for _ in range(count):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(4096)
    s.setblocking(False)
    sel.register(s, selectors.EVENT_READ, "listen")
    listeners.append(s)
print(" ".join(str(s.getsockname()[1]) for s in listeners), flush=True)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
parent = os.getppid()
while True:
    for key, _ in sel.select(1.0):
        if key.data == "listen":
            try:
                conn, _ = key.fileobj.accept()
            except OSError:
                continue  # out of descriptors: the client waits in the backlog, as silent as ever
            conn.setblocking(False)
            sel.register(conn, selectors.EVENT_READ, "held")
        else:
            try:
                gone = not key.fileobj.recv(65536)
            except OSError:
                gone = True
            if gone:
                sel.unregister(key.fileobj)
                key.fileobj.close()
    if os.getppid() != parent:
        sys.exit(0)
