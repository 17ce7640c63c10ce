"""Prints a stored message's Subject, From and To headers (encoded-words decoded) and writes each
attachment, decoded, to OUTDIR under its file name; the first text part without a file name goes,
decoded, to OUTDIR/.body. Arguments: MESSAGE OUTDIR."""
import email
import email.header
import email.policy
import os
import sys


def decoded(value):
    if value is None:
        return ""
    unfolded = "".join(str(value).splitlines())
    return str(email.header.make_header(email.header.decode_header(unfolded)))


with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.compat32)
for header in ("Subject", "From", "To"):
    print("%s: %s" % (header, decoded(message.get(header))))
body_written = False
for part in message.walk():
    if part.is_multipart():
        continue
    name = part.get_filename()
    if name:
        with open(os.path.join(sys.argv[2], os.path.basename(name)), "wb") as out:
            out.write(part.get_payload(decode=True))
        print("Attachment: %s" % name)
    elif not body_written:
        with open(os.path.join(sys.argv[2], ".body"), "wb") as out:
            out.write(part.get_payload(decode=True) or b"")
        print("Body-Charset: %s" % (part.get_content_charset() or ""))
        body_written = True
