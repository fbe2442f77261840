#!/usr/bin/env python3
"""One TLS connection to 127.0.0.1 that trusts only the given certificate: sends the bytes of a
request file, reads until the server closes, and writes what came to standard output. The
protocol version and cipher go to standard error.
  tls-exchange.py PORT CERTIFICATE REQUEST-FILE [--tls 1.2|1.3] [--read-after SECONDS]"""
import argparse
import socket
import ssl
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("port", type=int)
parser.add_argument("certificate")
parser.add_argument("request")
parser.add_argument("--tls", choices=["1.2", "1.3"])
parser.add_argument("--read-after", type=float, default=0, help="seconds to wait before reading")
options = parser.parse_args()

context = ssl.create_default_context(cafile=options.certificate)
if options.tls:
    version = ssl.TLSVersion.TLSv1_2 if options.tls == "1.2" else ssl.TLSVersion.TLSv1_3
    context.minimum_version = context.maximum_version = version
with socket.create_connection(("127.0.0.1", options.port), timeout=20) as raw:
    with context.wrap_socket(raw, server_hostname="127.0.0.1") as tls:
        print(tls.version(), tls.cipher()[0], file=sys.stderr)
        with open(options.request, "rb") as request:
            tls.sendall(request.read())
        time.sleep(options.read_after)
        while True:
            chunk = tls.recv(65536)
            if not chunk:
                break
            sys.stdout.buffer.write(chunk)
