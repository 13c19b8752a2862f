#!/usr/bin/env python3
"""The local TLS server for the WinINet transport tests under Wine.

Serves two ports on 127.0.0.1, one with a certificate the test CA signed and
one with a certificate nobody trusts, and writes both port numbers to a file
once they listen:

    https_test_server.py TRUSTED.pem TRUSTED.key UNTRUSTED.pem UNTRUSTED.key PORTS_FILE

Answers:
    GET /bytes/N     200 with N bytes, byte i being '!' + i % 90
    GET /status/S    status S with a short body
    GET|POST /echo   200 whose body is the request head (request line, the
                     headers as received, a blank line) followed by the body
    anything else    404

It stops by itself after ten minutes, or earlier when it is terminated.
"""

import http.server
import socketserver
import ssl
import sys
import threading

LIFETIME_SECONDS = 600
MAX_BODY = 1 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):  # quiet: the test prints what matters
        pass

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        if length < 0 or length > MAX_BODY:
            raise ValueError("bad Content-Length")
        return self.rfile.read(length)

    def echo(self, body):
        head = self.requestline + "\r\n"
        for name, value in self.headers.raw_items():
            head += f"{name}: {value}\r\n"
        self.reply(200, head.encode("latin-1") + b"\r\n" + body)

    def do_GET(self):
        path = self.path
        if path.startswith("/bytes/") and path[7:].isdigit():
            length = min(int(path[7:]), MAX_BODY)
            self.reply(200, bytes(33 + i % 90 for i in range(length)))
        elif path.startswith("/status/") and path[8:].isdigit():
            self.reply(int(path[8:]), b"status answer")
        elif path.split("?", 1)[0] == "/echo":
            self.echo(b"")
        else:
            self.reply(404, b"not found")

    def do_POST(self):
        body = self.read_body()
        if self.path == "/echo":
            self.echo(body)
        else:
            self.reply(404, b"not found")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve(cert, key):
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def main(argv):
    if len(argv) != 6:
        sys.stderr.write(__doc__)
        return 2
    trusted = serve(argv[1], argv[2])
    untrusted = serve(argv[3], argv[4])
    with open(argv[5], "w") as f:
        f.write(f"{trusted.server_address[1]} {untrusted.server_address[1]}\n")
    threading.Event().wait(LIFETIME_SECONDS)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
