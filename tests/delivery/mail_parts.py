"""Prints a stored message's Subject, From and To headers and writes each attachment, decoded,
to OUTDIR under its file name. Arguments: MESSAGE OUTDIR."""
import email
import email.policy
import os
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.compat32)
for header in ("Subject", "From", "To"):
    print("%s: %s" % (header, message.get(header, "")))
for part in message.walk():
    name = part.get_filename()
    if name:
        with open(os.path.join(sys.argv[2], os.path.basename(name)), "wb") as out:
            out.write(part.get_payload(decode=True))
        print("Attachment: %s" % name)
