#!/usr/bin/python3
"""SMTP server for the mail library's tests: aiosmtpd on 127.0.0.1 with AUTH PLAIN, LOGIN and
CRAM-MD5. With --security starttls (STARTTLS required before anything else) or tls (TLS from the
first byte) and --cert/--key, AUTH is offered only over TLS; --security silent-tls is no SMTP
server at all: it completes TLS handshakes and then says nothing. --offer none leaves AUTH out of
the EHLO reply, --offer PLAIN,LOGIN names only those mechanisms there (the server still takes all
three). --host ::1 listens on the IPv6 loopback address instead of 127.0.0.1.
Every line a client sends is appended to <dir>/commands.txt as it is read, after a line
"<connect>" for each connection (message lines and AUTH responses included).
Every accepted message is parsed with the email package and stored in
<dir>/msg-<n>/:
  raw.eml        the message as received, dot-unstuffed
  envelope.txt   MAIL FROM address, then one RCPT TO address per line
  auth.txt       mechanism and login name of the session, empty without a login
  defects.txt    defects the email parser found, one per line
  headers.txt    "Name: value" per header in order, folded values joined by single blanks
  decoded.txt    "Name: value" per header, unfolded and with RFC 2047 encoded-words decoded
  date.txt       the Date header as the email package reads it (ISO 8601), or "unreadable"
  part-<k>.type / .name / .bin   content type, file name and decoded payload of every leaf part
  part-<k>.shown-name            the file name as the email package's default policy reads it,
                                 which decodes encoded-words even inside a quoted parameter
                                 (as many mail readers do)
The chosen port is written to <dir>/port once the server accepts connections. SIGTERM stops it.

Usage: smtp_test_server.py [--security none|starttls|tls|silent-tls --cert <pem> --key <pem>]
                           [--offer none|<mechanism>,...] [--host 127.0.0.1|::1]
                           <dir> <user>:<password> ...
"""
import email
import email.header
import email.policy
import email.utils
import hmac
import logging
import os
import secrets
import signal
import socket
import ssl
import sys
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, MISSING


def free_port(host):
    with socket.socket(socket.AF_INET6 if ":" in host else socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class CommandLog:
    """Appends every line a client sends to one file, each connection after a "<connect>" line."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()

    def add(self, line):
        with self.lock, open(self.path, "ab") as f:
            f.write(line if line.endswith(b"\n") else line + b"\n")


class RecordingReader:
    """Passes everything to the stream reader and logs the lines read through it."""

    def __init__(self, reader, log):
        object.__setattr__(self, "_inner", reader)
        object.__setattr__(self, "_log", log)

    def __getattr__(self, name):
        return getattr(self._inner, name)

    def __setattr__(self, name, value):
        setattr(self._inner, name, value)  # STARTTLS swaps the reader's transport

    async def readuntil(self, separator=b"\n"):
        line = await self._inner.readuntil(separator)
        self._log.add(line)
        return line

    async def readline(self):
        line = await self._inner.readline()
        self._log.add(line)
        return line


class RecordingSMTP(SMTP):
    def __init__(self, handler, log, **kwargs):
        super().__init__(handler, **kwargs)
        self.command_log = log

    def _client_connected_cb(self, reader, writer):
        self.command_log.add(b"<connect>")
        super()._client_connected_cb(RecordingReader(reader, self.command_log), writer)


class RecordingController(Controller):
    def __init__(self, handler, log, **kwargs):
        super().__init__(handler, **kwargs)
        self.command_log = log

    def factory(self):
        return RecordingSMTP(self.handler, self.command_log, **self.SMTP_kwargs)


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode) as f:
        f.write(data)


def decode_value(value):
    unfolded = "".join(str(value).splitlines())
    return str(email.header.make_header(email.header.decode_header(unfolded)))


class Handler:
    def __init__(self, directory, users, offer):
        self.directory = directory
        self.users = users
        self.offer = offer  # None: aiosmtpd's own AUTH line; []: none; else the mechanisms shown
        self.count = 0
        self.lock = threading.Lock()

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        if self.offer is None:
            return responses
        kept = [r for r in responses if not r.startswith("250-AUTH")]
        if self.offer:
            kept.insert(len(kept) - 1, "250-AUTH " + " ".join(self.offer))
        return kept

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        if not isinstance(auth_data, LoginPassword):
            return AuthResult(success=False, handled=False)
        user = auth_data.login.decode("latin-1")
        ok = self.users.get(user) == auth_data.password.decode("latin-1")
        if ok:
            session.postlark_auth = (mechanism, user)
        return AuthResult(success=ok, handled=False)

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%s.%d@postlark.test>" % (secrets.token_hex(8), os.getpid())).encode()
        response = await server.challenge_auth(challenge)
        if response is MISSING:
            return AuthResult(success=False, handled=True)
        user, _, digest = response.decode("latin-1").partition(" ")
        secret = self.users.get(user)
        expected = hmac.new(secret.encode("latin-1"), challenge, "md5").hexdigest() if secret else None
        ok = expected is not None and hmac.compare_digest(expected, digest)
        if ok:
            server.session.postlark_auth = ("CRAM-MD5", user)
        return AuthResult(success=ok, handled=False)

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            number = self.count
        final = os.path.join(self.directory, "msg-%d" % number)
        work = final + ".part"
        os.mkdir(work)
        raw = envelope.original_content
        write(os.path.join(work, "raw.eml"), raw)
        write(os.path.join(work, "envelope.txt"), "\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n")
        mechanism, user = getattr(session, "postlark_auth", ("", ""))
        write(os.path.join(work, "auth.txt"), "%s %s\n" % (mechanism, user) if mechanism else "")
        message = email.message_from_bytes(raw, policy=email.policy.compat32)
        write(os.path.join(work, "headers.txt"),
              "".join("%s: %s\n" % (name, " ".join(str(value).split())) for name, value in message.items()))
        write(os.path.join(work, "decoded.txt"),
              "".join("%s: %s\n" % (name, decode_value(value)) for name, value in message.items()).encode("utf-8"))
        try:
            date = email.utils.parsedate_to_datetime(message["Date"]).isoformat()
        except (TypeError, ValueError):
            date = "unreadable"
        write(os.path.join(work, "date.txt"), date)
        defects = [type(d).__name__ for part in message.walk() for d in part.defects]
        write(os.path.join(work, "defects.txt"), "".join(d + "\n" for d in defects))
        for k, part in enumerate(p for p in message.walk() if not p.is_multipart()):
            write(os.path.join(work, "part-%d.type" % k), part.get_content_type())
            write(os.path.join(work, "part-%d.name" % k), (part.get_filename() or "").encode("utf-8"))
            write(os.path.join(work, "part-%d.bin" % k), part.get_payload(decode=True) or b"")
        modern = email.message_from_bytes(raw, policy=email.policy.default)
        for k, part in enumerate(p for p in modern.walk() if not p.is_multipart()):
            try:
                shown = (part.get_filename() or "").encode("utf-8")
            except Exception as error:  # a name this parser cannot read is a finding, not a crash
                shown = ("(unreadable: %s)" % error).encode("utf-8")
            write(os.path.join(work, "part-%d.shown-name" % k), shown)
        os.rename(work, final)
        return "250 Message accepted"


class SilentTlsServer:
    """Accepts connections, completes the TLS handshake and then keeps quiet until closed."""

    def __init__(self, context):
        self.context = context
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.listener.settimeout(0.5)
        self.port = self.listener.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        held = []
        while self.running:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                continue
            conn.settimeout(10)
            try:
                held.append(self.context.wrap_socket(conn, server_side=True))
            except (OSError, ssl.SSLError):
                conn.close()
        for conn in held:
            conn.close()

    def stop(self):
        self.running = False
        self.thread.join(5)
        self.listener.close()


def start_smtp(handler, security, context, host, log):
    kwargs = dict(authenticator=handler.authenticate, data_size_limit=64 * 1024 * 1024, auth_require_tls=False)
    if security == "starttls":
        kwargs.update(tls_context=context, require_starttls=True, auth_require_tls=True)
    elif security == "tls":
        # The whole connection is TLS; aiosmtpd's auth_require_tls looks only at STARTTLS.
        kwargs.update(ssl_context=context)
    for _ in range(5):
        port = free_port(host)
        candidate = RecordingController(handler, log, hostname=host, port=port, **kwargs)
        try:
            candidate.start()
            return candidate, port
        except Exception:
            continue
    sys.exit("no free port")


def main():
    # aiosmtpd's deprecation notes would only clutter the test log.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)
    args = sys.argv[1:]
    options = {}
    while args and args[0].startswith("--"):
        options[args[0][2:]] = args[1]
        args = args[2:]
    security = options.get("security", "none")
    context = None
    if security != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(options["cert"], options["key"])
    directory = args[0]
    users = dict(arg.split(":", 1) for arg in args[1:])
    offer = options.get("offer")
    if offer is not None:
        offer = [] if offer == "none" else offer.split(",")
    host = options.get("host", "127.0.0.1")
    handler = Handler(directory, users, offer)
    if security == "silent-tls":
        server = SilentTlsServer(context)
        port = server.port
    else:
        server, port = start_smtp(handler, security, context, host, CommandLog(os.path.join(directory, "commands.txt")))
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    write(os.path.join(directory, "port.part"), str(port))
    os.rename(os.path.join(directory, "port.part"), os.path.join(directory, "port"))
    # Bounded even if nobody stops it.
    stop.wait(600)
    server.stop()


if __name__ == "__main__":
    main()
