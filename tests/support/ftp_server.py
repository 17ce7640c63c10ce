"""An FTP server for the tests: one user with a home directory, on 127.0.0.1 and a free port.
Used by the delivery tests (uploads) and the dialog tests (connection test) through FtpServer.

Arguments: HOME USER PASSWORD_HEX [stall]. With "stall" the server takes uploads' data
connections but never reads from them, as a server that hangs mid-transfer. The password is given as hex of its UTF-8 bytes, so any
character survives the command line. Prints the port, then serves until killed.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    auth_failed_timeout = 0  # answer a wrong password at once

    # Names and passwords beyond ASCII come as UTF-8 (RFC 2640); bytes that are not UTF-8 make
    # a wrong login rather than being read as Latin-1.
    def decode(self, data):
        return data.decode("utf-8", errors="replace")


class StalledDTPHandler(DTPHandler):
    def readable(self):
        return False


def main():
    home, user, password_hex = sys.argv[1:4]
    if sys.argv[4:5] == ["stall"]:
        Handler.dtp_handler = StalledDTPHandler
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, bytes.fromhex(password_hex).decode("utf-8"), home, perm="elradfmwMT")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
