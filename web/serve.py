#!/usr/bin/env python3
"""Serves the web build's folder on this machine only, for trying the game in a browser.

    web/serve.py build-web [--port N]    # prints "serving http://127.0.0.1:PORT/" once it listens

Every answer says "no-cache" (the browser asks again each load, so a rebuild shows at once); a
file with a .gz beside it goes compressed to a browser that takes gzip. The leaderboard service's
--web-root is the way to put the game in front of players.
"""
import argparse
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
}


def handler(root):
    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def send_head(self):
            path = self.translate_path(self.path)
            if os.path.isdir(path):
                path = os.path.join(path, "index.html")
            gz = path + ".gz"
            if "gzip" in self.headers.get("Accept-Encoding", "") and os.path.isfile(gz) and os.path.isfile(path):
                f = open(gz, "rb")
                self.send_response(200)
                self.send_header("Content-Type", self.guess_type(path))
                self.send_header("Content-Encoding", "gzip")
                self.send_header("Content-Length", str(os.fstat(f.fileno()).st_size))
                self.send_header("Vary", "Accept-Encoding")
                self.end_headers()
                return f
            return super().send_head()

        def end_headers(self):
            self.send_header("Cache-Control", "no-cache")
            super().end_headers()

        def log_message(self, fmt, *args):
            sys.stderr.write("web: " + (fmt % args) + "\n")

    return Handler


def main():
    parser = argparse.ArgumentParser(description="Serve the web build on 127.0.0.1")
    parser.add_argument("root", help="the web build's folder (build-web)")
    parser.add_argument("--port", type=int, default=0, help="the port (0, the default, picks a free one)")
    args = parser.parse_args()
    if not os.path.isfile(os.path.join(args.root, "index.html")):
        sys.exit("web/serve.py: " + args.root + " holds no index.html: build it first (scripts/web)")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler(os.path.abspath(args.root)))
    print("serving http://127.0.0.1:%d/" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
