#!/usr/bin/env python3
"""Loopback HTTP/1.1 peer for the HTTP transport's tests.

Listens on 127.0.0.1 (port 0 unless --port is given), prints "PORT <n>" as its first line on
stdout and serves until killed. Every reply is scripted by its path and query:

  /echo?status=N        N (200); the body is the request: "METHOD path", its header lines, an empty
                        line, then the request body
  /r?status=N&h=LINE&body=TEXT&len=N&nolength=1&close=1
                        status N (200), each h a raw header line sent verbatim, then TEXT or N
                        pattern bytes; nolength leaves Content-Length out (the body ends with the
                        connection); close ends the connection after the reply
  /retry/KEY?fail=N&status=S&retry_after=V
                        the first N requests for KEY fail with S (503), carrying Retry-After: V
                        when given; later ones succeed with "ok after N"
  /redirect?to=PATH&h=LINE
                        302 to PATH with the extra header lines
  /large?size=N         N bytes, byte i being i % 251
  /range?size=N         the pattern of /large, honouring a Range request with 206
  /stall?send=N&len=M   announces M bytes, sends N of them, then waits until the client leaves
  /slow?ms=N            replies "slow" after N milliseconds
  /count/KEY            how many requests KEY has seen, counting this one
  /cookie               200 setting the cookie id=server-cookie-value
  /raw?line=STATUSLINE  the given status line verbatim, then an empty body; the connection closes

Every reply carries X-Client-Port, the client's source port, so a test can see connection reuse.
"""
import argparse
import socket
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

REASONS = {200: "OK", 206: "Partial Content", 302: "Found", 404: "Not Found", 416: "Range Not Satisfiable",
           500: "Internal Server Error", 502: "Bad Gateway", 503: "Service Unavailable"}

_counts = {}
_counts_lock = threading.Lock()


def pattern(size, start=0):
    return bytes((i % 251) for i in range(start, start + size))


def bump(key):
    with _counts_lock:
        _counts[key] = _counts.get(key, 0) + 1
        return _counts[key]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def read_body(self):
        length = self.headers.get("Content-Length")
        if length is not None:
            return self.rfile.read(int(length))
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip() or b"0", 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return b""

    def reply(self, status, body=b"", headers=(), nolength=False, close=False):
        lines = ["HTTP/1.1 %d %s" % (status, REASONS.get(status, "Status"))]
        lines += list(headers)
        lines.append("X-Client-Port: %d" % self.client_address[1])
        if not nolength:
            lines.append("Content-Length: %d" % len(body))
        if close or nolength:
            lines.append("Connection: close")
            self.close_connection = True
        head = ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")
        self.wfile.write(head)
        if self.command != "HEAD":
            self.wfile.write(body)
        self.wfile.flush()

    def handle_any(self):
        url = urlsplit(self.path)
        query = parse_qs(url.query, keep_blank_values=True)
        body = self.read_body()
        parts = url.path.strip("/").split("/")
        route = parts[0]
        one = lambda name, default=None: query.get(name, [default])[0]

        if route == "echo":
            text = "%s %s\n" % (self.command, self.path)
            text += "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            self.reply(int(one("status", "200")), text.encode("latin-1") + b"\n" + body, ["Content-Type: text/plain"])
        elif route == "r":
            payload = one("body", "").encode("latin-1")
            if one("len") is not None:
                payload = pattern(int(one("len")))
            self.reply(int(one("status", "200")), payload, query.get("h", []),
                       nolength=one("nolength") is not None, close=one("close") is not None)
        elif route == "retry":
            key = parts[1] if len(parts) > 1 else ""
            seen = bump("retry/" + key)
            fail = int(one("fail", "1"))
            if seen <= fail:
                headers = []
                if one("retry_after") is not None:
                    headers.append("Retry-After: " + one("retry_after"))
                self.reply(int(one("status", "503")), b"try again", headers)
            else:
                self.reply(200, b"ok after %d" % fail)
        elif route == "redirect":
            self.reply(302, b"moved", ["Location: " + one("to", "/echo")] + query.get("h", []))
        elif route == "large":
            self.reply(200, pattern(int(one("size", "0"))), ["Content-Type: application/octet-stream"])
        elif route == "range":
            size = int(one("size", "0"))
            wanted = self.headers.get("Range")
            if wanted and wanted.startswith("bytes="):
                first_text, _, last_text = wanted[6:].partition("-")
                first = int(first_text)
                last = int(last_text) if last_text else size - 1
                last = min(last, size - 1)
                if first > last:
                    self.reply(416, b"", ["Content-Range: bytes */%d" % size])
                else:
                    self.reply(206, pattern(last - first + 1, first),
                               ["Content-Range: bytes %d-%d/%d" % (first, last, size)])
            else:
                self.reply(200, pattern(size))
        elif route == "stall":
            send = int(one("send", "0"))
            length = int(one("len", "100"))
            head = "HTTP/1.1 200 OK\r\nContent-Length: %d\r\nX-Client-Port: %d\r\n\r\n" % (
                length, self.client_address[1])
            self.wfile.write(head.encode("latin-1") + pattern(send))
            self.wfile.flush()
            self.close_connection = True
            # Until the client gives up: a read returns when it closes the connection.
            self.connection.settimeout(120)
            try:
                while self.connection.recv(1024):
                    pass
            except OSError:
                pass
        elif route == "slow":
            time.sleep(int(one("ms", "100")) / 1000.0)
            self.reply(200, b"slow")
        elif route == "cookie":
            self.reply(200, b"ok", ["Set-Cookie: id=server-cookie-value; Path=/"])
        elif route == "raw":
            head = "%s\r\nContent-Length: 0\r\nConnection: close\r\n\r\n" % one("line", "HTTP/1.1 200 OK")
            self.wfile.write(head.encode("latin-1"))
            self.wfile.flush()
            self.close_connection = True
        elif route == "count":
            key = parts[1] if len(parts) > 1 else ""
            self.reply(200, b"%d" % bump("count/" + key))
        else:
            self.reply(404, b"no such path")

    do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = do_COPY = do_MOVE = do_HEAD = handle_any


class Server(ThreadingHTTPServer):
    daemon_threads = True
    address_family = socket.AF_INET


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = Server(("127.0.0.1", args.port), Handler)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
