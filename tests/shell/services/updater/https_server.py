#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the updater tests.

Usage: https_server.py WORKDIR
Makes a throw-away CA and a server certificate for 127.0.0.1 in WORKDIR (ca.pem is the file the
test trusts), serves WORKDIR/www, prints "PORT <n>" and runs until its standard input closes
(or five minutes pass).

Routes: /status/<code> (empty answer with that status), /files/<name> (with Content-Length),
/chunked/<name> (chunked, pieces of 4000 bytes), /loop (redirects to itself), /manifest/<name>
(a file, as JSON).
"""
import http.server
import os
import ssl
import subprocess
import sys
import threading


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

    def log_message(self, *args):
        pass

    def read(self, name):
        path = os.path.join(self.www, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/", 1)
        kind, arg = parts[0], parts[1] if len(parts) > 1 else ""
        try:
            if kind == "status":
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
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(work, "server.pem"), os.path.join(work, "server.key"))
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)

    done = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        done.set()
    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(300)
    os._exit(0)


if __name__ == "__main__":
    main()
