#!/usr/bin/env python3
"""Scripted HTTP/1.0 server for the network tests, on 127.0.0.1 only.

Three listeners, their ports written to <state>/ports once they listen:
  http    records each request byte for byte and answers with the scripted
          reply (optionally in pieces, slowly, or not at all);
  control one command line per connection, from the test:
            SCRIPT <reply hex|-> <cut offsets,...|-> <piece delay ms> <read delay ms> <mode>
                mode: close (answer, then close), open (answer, keep open),
                      silent (read the request, never answer, keep open),
                      reset (answer, then reset the connection, after the
                      piece delay once more)
            COUNT   -> number of requests recorded
            LAST    -> "<length>\n" + the last request's bytes
            RESET   forget the recorded requests
  silent  listens but never accepts, its queue kept full, so a connection
          attempt is never answered.
"""
import os
import socket
import struct
import sys
import threading
import time

lock = threading.Lock()
script = {"reply": b"", "cuts": [], "piece_delay": 0.0, "read_delay": 0.0, "mode": "close"}
requests = []
held = []  # connections kept open on purpose


def read_request(conn):
    data = b""
    conn.settimeout(10)
    while True:
        for sep in (b"\r\n\r\n", b"\n\n"):
            end = data.find(sep)
            if end >= 0:
                break
        if end >= 0:
            head_len = end + len(sep)
            break
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    length = 0
    for line in data[:head_len].replace(b"\r\n", b"\n").split(b"\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1].strip() or 0)
    while len(data) < head_len + length:
        chunk = conn.recv(1 << 20)
        if not chunk:
            return data
        data += chunk
    # Whatever follows the announced body (the client's terminating zero byte).
    conn.settimeout(0.3)
    try:
        while True:
            chunk = conn.recv(65536)
            if not chunk:
                break
            data += chunk
    except socket.timeout:
        pass
    return data


def serve(conn):
    with lock:
        s = dict(script)
    try:
        if s["read_delay"]:
            time.sleep(s["read_delay"])
        data = read_request(conn)
        with lock:
            requests.append(data)
        if s["mode"] == "silent":
            held.append(conn)
            return
        reply = s["reply"]
        start = 0
        for cut in s["cuts"] + [len(reply)]:
            conn.sendall(reply[start:cut])
            start = cut
            if cut < len(reply) and s["piece_delay"]:
                time.sleep(s["piece_delay"])
        if s["mode"] == "open":
            held.append(conn)
            return
        if s["mode"] == "reset":
            # SO_LINGER on with a zero time-out: close() sends RST instead of
            # FIN, as a server does that closes with request bytes unread.
            time.sleep(s["piece_delay"])
            conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            conn.close()
            return
        conn.shutdown(socket.SHUT_WR)
        conn.close()
    except OSError:
        conn.close()


def control(conn):
    with conn:
        line = b""
        while not line.endswith(b"\n"):
            chunk = conn.recv(65536)
            if not chunk:
                break
            line += chunk
        words = line.decode().split()
        if not words:
            return
        if words[0] == "SCRIPT":
            reply = b"" if words[1] == "-" else bytes.fromhex(words[1])
            cuts = [] if words[2] == "-" else [int(c) for c in words[2].split(",")]
            with lock:
                script.update(reply=reply, cuts=cuts, piece_delay=int(words[3]) / 1000.0,
                              read_delay=int(words[4]) / 1000.0, mode=words[5])
            conn.sendall(b"OK\n")
        elif words[0] == "COUNT":
            with lock:
                conn.sendall(b"%d\n" % len(requests))
        elif words[0] == "LAST":
            with lock:
                last = requests[-1] if requests else b""
            conn.sendall(b"%d\n" % len(last) + last)
        elif words[0] == "RESET":
            with lock:
                requests.clear()
                for c in held:
                    c.close()
                held.clear()
            conn.sendall(b"OK\n")


def listen(backlog=16):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(backlog)
    return s


def accept_loop(listener, handler):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def main():
    state = sys.argv[1]
    http, ctl = listen(), listen()
    silent = listen(0)
    fillers = []
    for _ in range(3):  # fill the accept queue; later SYNs go unanswered
        f = socket.socket()
        f.setblocking(False)
        try:
            f.connect(("127.0.0.1", silent.getsockname()[1]))
        except BlockingIOError:
            pass
        fillers.append(f)
    threading.Thread(target=accept_loop, args=(http, serve), daemon=True).start()
    threading.Thread(target=accept_loop, args=(ctl, control), daemon=True).start()
    tmp = os.path.join(state, "ports.tmp")
    with open(tmp, "w") as f:
        f.write("http=%d\ncontrol=%d\nsilent=%d\n" % (
            http.getsockname()[1], ctl.getsockname()[1], silent.getsockname()[1]))
    os.rename(tmp, os.path.join(state, "ports"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
