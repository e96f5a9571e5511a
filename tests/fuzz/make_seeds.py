#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets.
usage: make_seeds.py OUTPUT_DIR"""
import os
import struct
import sys

if len(sys.argv) != 2:
    sys.exit(__doc__)

out = sys.argv[1]
IDENTITY = bytes([0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x41, 0x42, 0x43, 0x44])
HEADER = bytes([0x00, 0x11, 0x22, 0x44, 0x55, 0x66])


def write(target, name, data):
    folder = os.path.join(out, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def messages(*msgs):
    return b"".join(bytes([len(m)]) + m for m in msgs)


identity_reply = b"\xf0\x7e\x7f\x06\x02" + IDENTITY + b"\xf7"
other_identity = b"\xf0\x7e\x7f\x06\x02" + bytes(range(0x41, 0x4c)) + b"\xf7"
ack, nack, abort = (b"\xf0" + HEADER + bytes([c]) + b"\xf7" for c in (0x05, 0x06, 0x7f))
# The first byte says what the engine awaits: 0 nothing, 1 an identity reply, 2 a device reply.
for awaited in (0, 1, 2):
    lead = bytes([awaited])
    write("replies", "ack-%d" % awaited, lead + messages(ack))
    write("replies", "nack-abort-%d" % awaited, lead + messages(nack, abort))
    write("replies", "identity-%d" % awaited, lead + messages(identity_reply, ack))
    write("replies", "identity-change-%d" % awaited, lead + messages(other_identity, ack, nack))
    write("replies", "foreign-%d" % awaited, lead + messages(b"\x90\x3c\x64", b"\xf8", b"\xf0\x43\x10\x4c\x00\x00\x7e\x00\xf7"))
    write("replies", "near-misses-%d" % awaited, lead + messages(identity_reply[:16], identity_reply[:16] + b"\x00\xf7", ack[:8], b"\xf0" + HEADER + b"\x05\x05\xf7"))


def readme(start, offset, length, text, size):
    head = b"Readme\x00\x00" + struct.pack("<iii", start, offset, length)
    body = head + bytes(128 - len(head)) + text
    return body + bytes(max(0, size - len(body)))


write("inspection", "plain", bytes(range(256)) * 4)
write("inspection", "bank", b"Bank" + bytes(60))
write("inspection", "readme", readme(0x80000, 128, 11, b"Hello World", 300))
write("inspection", "readme-utf8", readme(0x10, 128, 20, "固件 v2 firmware".encode(), 300))
write("inspection", "readme-utf16", readme(0x10, 128, 6, b"\xff\xfe\x2d\x4e\x41\x00", 300))
write("inspection", "readme-bad-values", readme(-1, -128, 0x7fffffff, b"x", 200))
write("inspection", "short", b"Readm")

write("stream", "sysex-split", b"\x03\xf0\x7e\x7f\x06\x01\xf7")
write("stream", "realtime-in-sysex", b"\x01\xf0\x01\xf8\x02\xfe\xf7\x90\x3c\x64")
write("stream", "running-status", b"\x05\x90\x3c\x64\x3e\x00\xc0\x01\x02\xf2\x10\x20\xf6")
write("stream", "garbage", b"\x07\x12\x34\xf7\x56\xf0\x7d\x01\x90\xf4\xf5\xf7")

# The command line: HOME, XDG_STATE_HOME, the working folder's name, then the
# arguments, separated by NULs.
def command_line(home, state, *args, folder=b""):
    return b"\x00".join([home, state, folder] + list(args))


write("cli", "inspect", command_line(b"", b"", b"inspect", b"fw.bin", b"--json"))
write("cli", "flash", command_line(b"~", b"", b"flash", b"~x.bin", b"--simulate", b"--address", b"0x8\xef\xbc\x90000", b"--log", b"r.log"))
write("cli", "flash-all", command_line(b"", b"\xc1\xbf", b"flash", b"--all", b"fw.bin", b"--simulate", b"--sim-devices", b"2", b"--count", b"2", b"--dump-flash", b"fw.bin"))
write("cli", "identify", command_line(b"rel", b"", b"identify", b"--simulate", b"--json", b"--sim-identity", b"00112233445566414243ff"))
write("cli", "list", command_line(b"", b"", b"list", b"--simulate", b"--sim-busy", b"--json"))
write("cli", "serve", command_line(b"", b"", b"serve", b"s\nock", b"--sim-latency", b"1e3"))
write("cli", "overlong", command_line(b"", b"", b"inspect", b"\xc1\xbf" * 40 + b".bin"))
write("cli", "help", command_line(b"", b"", b"flash", b"fw.bin", b"--log", b"--help", b"--", b"-h"))
write("cli", "odd-folder", command_line(b"", b"", b"inspect", b"fw.bin", folder=b"\xc1\xbf" * 60))
