#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the updater tests.

Usage: https_server.py WORKDIR
Makes a throw-away CA and a server certificate for 127.0.0.1 in WORKDIR (ca.pem is the file the
test trusts), serves WORKDIR/www on two HTTPS ports and on one plain HTTP port, prints
"PORT <https> <second https> <plain http>" and runs until its standard input closes (or five
minutes pass). Every request the plain port receives is appended to WORKDIR/plain-requests.log.

Routes: /status/<code> (empty answer with that status), /files/<name> (with Content-Length),
/chunked/<name> (chunked, pieces of 4000 bytes), /loop (redirects to itself), /manifest/<name>
(a file, as JSON), /redirect?to=<url> (302 to that address), /hops/<n>/<path> (n redirects in a
row, then /<path>).
Slow answers: /slow/<piece>/<ms>/<name> (a file with its Content-Length, `piece` bytes every ms
milliseconds).
Hostile answers: /silent (reads the request, never answers), /stall/<length> (announces a length,
then sends nothing), /drip/<n>/<ms> (n bytes, one every ms milliseconds), /driphead/<ms> (a head
that gains a line every ms milliseconds and never ends), /long/<name> (announces more than the
file, sends the file and closes), /short/<name> (chunked, with a Content-Length of half the file),
/endless (chunked, no end), /huge (announces 3 GiB and sends until the client leaves).
"""
import http.server
import os
import select
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse


def make_certs(work):
    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=velquist test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign")
    run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(work, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    www = "."
    plain_log = None

    def log_message(self, *args):
        pass

    def read(self, name):
        path = os.path.join(self.www, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def wait_for_client_to_leave(self, limit=120):
        # Holds the answer open, reading nothing, until the client closes the connection.
        end = time.monotonic() + limit
        while time.monotonic() < end:
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    if not self.connection.recv(1, 0):
                        return
                except (OSError, ValueError):
                    return

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def slowly(self, pieces, ms):
        # Each piece on its own after a pause, until they are sent or the client leaves.
        try:
            for piece in pieces:
                self.wfile.write(piece)
                self.wfile.flush()
                time.sleep(ms / 1000)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            pass
        self.close_connection = True

    def stream(self, piece, chunked):
        # Sends `piece` again and again until the client leaves.
        try:
            while True:
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True

    def do_GET(self):
        if self.plain_log:
            with open(self.plain_log, "a") as f:
                f.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/", 1)
        kind, arg = parts[0], parts[1] if len(parts) > 1 else ""
        try:
            if kind == "redirect":
                self.redirect(urllib.parse.parse_qs(url.query)["to"][0])
            elif kind == "hops":
                n, rest = arg.split("/", 1)
                self.redirect("/hops/%d/%s" % (int(n) - 1, rest) if int(n) > 1 else "/" + rest)
            elif kind == "stall":
                self.send_response(200)
                self.send_header("Content-Length", arg)
                self.end_headers()
                self.wfile.flush()
                self.wait_for_client_to_leave()
                self.close_connection = True
            elif kind == "silent":
                self.wait_for_client_to_leave()
                self.close_connection = True
            elif kind == "drip":
                n, ms = (int(x) for x in arg.split("/"))
                self.send_response(200)
                self.send_header("Content-Length", str(n))
                self.end_headers()
                self.slowly((b"d" for _ in range(n)), ms)
            elif kind == "driphead":
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                self.slowly((b"X-Drip: %08d\r\n" % i for i in range(1 << 30)), int(arg))
            elif kind == "slow":
                piece, ms, name = arg.split("/", 2)
                body = self.read(name)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                step = int(piece)
                self.slowly((body[i:i + step] for i in range(0, len(body), step)), int(ms))
            elif kind == "long":
                body = self.read(arg)
                self.send_response(200)
                self.send_header("Content-Length", str(len(body) + 1000))
                self.end_headers()
                self.wfile.write(body)
                self.close_connection = True
            elif kind == "short":
                body = self.read(arg)
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.send_header("Content-Length", str(len(body) // 2))
                self.end_headers()
                self.wfile.write(b"%x\r\n%s\r\n0\r\n\r\n" % (len(body), body))
            elif kind == "endless":
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                self.stream(b"\0" * (1 << 20), chunked=True)
            elif kind == "huge":
                self.send_response(200)
                self.send_header("Content-Length", str(3 << 30))
                self.end_headers()
                self.stream(b"\0" * (1 << 20), chunked=False)
            elif kind == "status":
                self.send_response(int(arg))
                if int(arg) != 204:
                    self.send_header("Content-Length", "0")
                self.end_headers()
            elif kind in ("files", "manifest"):
                body = self.read(arg)
                self.send_response(200)
                self.send_header("Content-Type",
                                 "application/json" if kind == "manifest" else "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            elif kind == "chunked":
                body = self.read(arg)
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(0, len(body), 4000):
                    piece = body[i:i + 4000]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            elif kind == "loop":
                self.send_response(302)
                self.send_header("Location", "/loop")
                self.send_header("Content-Length", "0")
                self.end_headers()
            else:
                self.send_error(404)
        except FileNotFoundError:
            self.send_error(404)


def main():
    work = sys.argv[1]
    make_certs(work)
    Handler.www = os.path.join(work, "www")
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))

    class PlainHandler(Handler):
        plain_log = os.path.join(work, "plain-requests.log")

    ports = []
    for handler, tls in ((Handler, True), (Handler, True), (PlainHandler, False)):
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        server.daemon_threads = True
        if tls:
            server.socket = ctx.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        ports.append(server.server_address[1])
    print("PORT %d %d %d" % tuple(ports), flush=True)

    done = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        done.set()
    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(300)
    os._exit(0)


if __name__ == "__main__":
    main()
