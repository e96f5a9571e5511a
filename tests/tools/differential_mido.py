#!/usr/bin/python3
"""Differential check of the raw MIDI stream assembler against mido.Parser,
an independent parser. Random streams of well-formed messages, with real-time
bytes interleaved, are split at random points and fed to both; both must
deliver the same messages in the same order.

usage: differential_mido.py ASSEMBLE_STREAM [STREAMS] [SEED]

Policy differences kept out of the comparison:
- running status: mido's tokenizer does not implement it, so every generated
  message carries its own status byte;
- real-time bytes inside a channel or system common message: MIDI allows them
  anywhere, but mido resets its parser on one outside SysEx and drops the
  message being assembled; they are placed between messages and inside SysEx;
- the undefined real-time bytes 0xf9 and 0xfd: mido drops them, the
  assembler passes them on; they are not generated;
- interrupted or unterminated SysEx and stray bytes: only well-formed streams
  are generated (both drop such input, each in its own way).
"""
import random
import subprocess
import sys

try:
    import mido
except ImportError:
    print("skipped: python3-mido is not installed")
    sys.exit(77)

REALTIME = [0xf8, 0xfa, 0xfb, 0xfc, 0xfe, 0xff]


def data(rng, n):
    return [rng.randrange(0x80) for _ in range(n)]


def message(rng):
    kind = rng.randrange(10)
    if kind < 6:
        status = rng.choice([0x80, 0x90, 0xa0, 0xb0, 0xc0, 0xd0, 0xe0]) | rng.randrange(16)
        return [status] + data(rng, 1 if status & 0xe0 == 0xc0 else 2), False
    if kind < 8:
        return [0xf0] + data(rng, rng.choice([0, 1, 5, 17, rng.randrange(400)])) + [0xf7], True
    status = rng.choice([0xf1, 0xf2, 0xf3, 0xf6])
    return [status] + data(rng, {0xf1: 1, 0xf2: 2, 0xf3: 1, 0xf6: 0}[status]), False


def stream(rng):
    out = []
    for _ in range(rng.randrange(1, 40)):
        if rng.random() < 0.3:
            out.append(rng.choice(REALTIME))
        msg, sysex = message(rng)
        if sysex:
            for _ in range(rng.randrange(3)):
                msg.insert(rng.randrange(1, len(msg)), rng.choice(REALTIME))
        out += msg
    return out


def pieces(rng, stream_bytes):
    cuts = sorted(rng.sample(range(1, len(stream_bytes)), min(len(stream_bytes) - 1, rng.randrange(8)))) if len(stream_bytes) > 1 else []
    bounds = [0] + cuts + [len(stream_bytes)]
    return [stream_bytes[a:b] for a, b in zip(bounds, bounds[1:])]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 20261215)

    streams = [pieces(rng, stream(rng)) for _ in range(count)]
    request = "".join("".join(bytes(p).hex() + "\n" for p in s) + "\n" for s in streams)
    reply = subprocess.run([tool], input=request, capture_output=True, text=True, check=True).stdout
    ours = [block.split("\n") for block in reply.split("--\n")[:-1]]

    failures = 0
    messages = 0
    for index, (split, got) in enumerate(zip(streams, ours)):
        parser = mido.Parser()
        for p in split:
            parser.feed(p)
        expected = [bytes(m.bytes()).hex() for m in parser]
        got = [line for line in got if line]
        messages += len(expected)
        if got != expected:
            failures += 1
            if failures <= 3:
                print("stream %d differs:\n  pieces   %s\n  mido     %s\n  ours     %s"
                      % (index, [bytes(p).hex() for p in split], expected, got))

    if len(ours) != len(streams):
        print("the assembler answered %d streams of %d" % (len(ours), len(streams)))
        return 1
    print("%d streams, %d messages, %d differences" % (len(streams), messages, failures))
    return 1 if failures else 0


sys.exit(main())
