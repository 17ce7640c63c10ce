"""An FTP server for the tests: one user with a home directory, on 127.0.0.1 and a free port.
Used by the delivery tests (uploads) and the dialog tests (connection test) through FtpServer.

Arguments: HOME USER PASSWORD_HEX. The password is given as hex of its Latin-1 bytes, so any
character up to U+00FF survives the command line. Prints the port, then serves until killed.
"""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


class Handler(FTPHandler):
    auth_failed_timeout = 0  # answer a wrong password at once

    # The client sends one byte per character; read commands the same way.
    def decode(self, data):
        return data.decode("latin-1")


def main():
    home, user, password_hex = sys.argv[1:4]
    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, bytes.fromhex(password_hex).decode("latin-1"), home, perm="elradfmwMT")
    Handler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.address[1], flush=True)
    server.serve_forever(timeout=0.2)


if __name__ == "__main__":
    main()
