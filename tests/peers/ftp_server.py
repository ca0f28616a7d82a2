#!/usr/bin/python3
"""The FTP server of the transfer tests: pyftpdlib on loopback (or another local
address, IPv6 too, which its passive replies then name too), one user with a
password and read-only rights on one folder (optionally anonymous logins to the
same folder), passive ports chosen by the system, optionally a limit on the download
rate. Prints "READY <port>" once it listens, and runs until it is terminated."""

import argparse
import logging
import sys
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--login-log", help="a line is appended here for each login")
    parser.add_argument("--transfer-log",
                        help="a line 'SENT <path below the root>' is appended for each file sent whole")
    parser.add_argument("--command-log",
                        help="each command received is appended here ('PASS' without its argument)")
    parser.add_argument("--anonymous", action="store_true", help="anonymous logins too, read-only")
    parser.add_argument("--max-rate", type=int, default=0, help="bytes a second per download; 0: no limit")
    args = parser.parse_args()

    with open(args.password_file, encoding="utf-8") as f:
        password = f.read().strip("\n")

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, password, args.root, perm="elr")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elr")
    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            if args.command_log:
                with open(args.command_log, "a", encoding="utf-8") as log:
                    log.write((cmd if cmd == "PASS" or not arg else "%s %s" % (cmd, arg)) + "\n")
            return super().pre_process_command(line, cmd, arg)

        def on_login(self, username):
            if args.login_log:
                with open(args.login_log, "a", encoding="utf-8") as log:
                    log.write("LOGIN %s\n" % username)

        def on_file_sent(self, file):
            if args.transfer_log:
                with open(args.transfer_log, "a", encoding="utf-8") as log:
                    log.write("SENT %s\n" % self.fs.fs2ftp(file))

    handler = Handler
    handler.authorizer = authorizer
    handler.passive_ports = None
    handler.permit_foreign_addresses = False
    handler.banner = "test server ready"
    if args.max_rate > 0:
        class Throttled(ThrottledDTPHandler):
            write_limit = args.max_rate

            # pyftpdlib's own throttle sends a second's worth at once and then waits;
            # slices of a fiftieth of a second keep the rate even, as a link does.
            def _throttle_bandwidth(self, len_chunk, max_speed):
                self._datacount += len_chunk
                if self._datacount < max(max_speed // 50, 1):
                    return
                now = time.monotonic()
                # No credit for time the client let pass: the rate is a ceiling.
                self._timenext = max(self._timenext, now) + self._datacount / max_speed
                self._datacount = 0
                if self._timenext - now <= 0:
                    return

                def unsleep():
                    self.add_channel(
                        events=self.ioloop.READ if self.receive else self.ioloop.WRITE)

                self.del_channel()
                self._cancel_throttler()
                self._throttler = self.ioloop.call_later(
                    self._timenext - now, unsleep, _errback=self.handle_error)
        handler.dtp_handler = Throttled
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)

    server = FTPServer((args.host, args.port), handler)
    print("READY %d" % server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
