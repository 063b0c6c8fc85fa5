#!/usr/bin/env python3
"""A loopback HTTP/1.1 server that reads every request body and throws it away.

The upload benchmarks send to it from Velmora and from curl alike, so both pay the same receiving
cost. PUT answers 200, POST answers 204 (what the two upload services answer on success). Bodies
are read with Content-Length or chunked framing, one connection per thread.

Usage: discard_server.py PORT_FILE   (binds 127.0.0.1 on a free port and writes the port there)
"""
import socket
import sys
import threading

BUFFER = 4 * 1024 * 1024


def read_head(conn, pending):
    while b"\r\n\r\n" not in pending:
        data = conn.recv(65536)
        if not data:
            return None, b""
        pending += data
    head, rest = pending.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def discard(conn, length, already):
    left = length - len(already)
    view = memoryview(bytearray(BUFFER))
    while left > 0:
        got = conn.recv_into(view, min(BUFFER, left))
        if got == 0:
            return False
        left -= got
    return True


def read_chunked(conn, pending):
    while True:
        while b"\r\n" not in pending:
            data = conn.recv(65536)
            if not data:
                return False
            pending += data
        line, pending = pending.split(b"\r\n", 1)
        size = int(line.split(b";")[0], 16)
        need = size + 2
        if size == 0:
            return True
        if len(pending) >= need:
            pending = pending[need:]
            continue
        if not discard(conn, need, pending):
            return False
        pending = b""


def serve(conn):
    with conn:
        pending = b""
        while True:
            head, pending = read_head(conn, pending)
            if head is None:
                return
            lines = head.split("\r\n")
            method = lines[0].split(" ")[0]
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            if headers.get("expect", "").lower() == "100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            if "chunked" in headers.get("transfer-encoding", "").lower():
                if not read_chunked(conn, pending):
                    return
            else:
                length = int(headers.get("content-length", "0"))
                if len(pending) > length:
                    return
                if not discard(conn, length, pending):
                    return
            pending = b""
            status = b"204 No Content" if method == "POST" else b"200 OK"
            conn.sendall(b"HTTP/1.1 " + status + b"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    with open(sys.argv[1], "w") as out:
        out.write(str(server.getsockname()[1]))
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
