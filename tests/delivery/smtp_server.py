"""An SMTP server for the tests on 127.0.0.1 and a free port; stores each message it accepts.

Arguments: SPOOL directory [SIZE_LIMIT]. Message N is written as SPOOL/N.eml, its envelope recipients as
SPOOL/N.rcpt. With SIZE_LIMIT the server announces that SIZE and refuses larger messages (aiosmtpd's
own limit otherwise). Prints the port, then serves until killed.
"""
import asyncio
import os
import sys

from aiosmtpd.smtp import SMTP


class Spool:
    def __init__(self, directory):
        self.directory = directory
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.directory, str(self.count))
        with open(base + ".rcpt.tmp", "w") as f:
            f.write("\n".join(envelope.rcpt_tos) + "\n")
        with open(base + ".eml.tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(base + ".rcpt.tmp", base + ".rcpt")
        os.rename(base + ".eml.tmp", base + ".eml")
        return "250 Message accepted for delivery"


def main():
    spool = Spool(sys.argv[1])
    options = {"data_size_limit": int(sys.argv[2])} if len(sys.argv) > 2 else {}
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(spool, enable_SMTPUTF8=False, decode_data=False, **options), "127.0.0.1", 0))
    print(server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    main()
