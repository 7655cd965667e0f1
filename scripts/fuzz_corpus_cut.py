#!/usr/bin/env python3
"""Cuts the recordings of scripts/fuzz-corpus.sh into seeds.

Usage: fuzz_corpus_cut.py WORK CORPUS

WORK holds NAME.req / NAME.rep (the raw bytes the console sent and received
in each run) and the files the console wrote (KIND.csv, live.csv,
update-list.txt). Each target's seeds go to CORPUS/<target>/rec-*, in the
input layout its harness reads (see the comment at the top of each
fuzz/<target>_fuzz.cpp). Seeds are kept small: a few frames or a few kB each.
"""

import os
import re
import sys

MAX_SEED = 3000


def hexval(c):
    try:
        return int(chr(c), 16)
    except ValueError:
        return -1


def cut_replies(data):
    """Splits received bytes into ('frame', bytes) and ('raw', bytes)."""
    out = []
    raw = bytearray()
    i = 0
    while i < len(data):
        if data[i:i + 2] == b">!" and i + 6 <= len(data):
            digits = [hexval(c) for c in data[i + 2:i + 6]]
            if min(digits) >= 0:
                n = int(data[i + 2:i + 6], 16)
                end = i + 6 + n + 2
                if end < len(data) and data[end] == 0x0D and min(hexval(c) for c in data[end - 2:end]) >= 0:
                    s = sum(data[i + 1:end - 2]) & 0xFF
                    if s == int(data[end - 2:end], 16):
                        if raw:
                            out.append(("raw", bytes(raw)))
                            raw = bytearray()
                        out.append(("frame", data[i:end + 1]))
                        i = end + 1
                        continue
        raw.append(data[i])
        i += 1
    if raw:
        out.append(("raw", bytes(raw)))
    return out


def cut_requests(data):
    """Splits sent bytes into request frames ('>?' and parenthesis frames)."""
    out = []
    i = 0
    while i < len(data):
        if data[i:i + 2] == b">?" and i + 6 <= len(data):
            try:
                n = int(data[i + 2:i + 6], 16)
            except ValueError:
                i += 1
                continue
            out.append(data[i:i + 6 + n + 2])
            i += 6 + n + 2
        elif data[i:i + 2] in (b"(&", b"(?"):
            j = data.find(b")", i)
            if j < 0:
                break
            out.append(data[i:j + 1])
            i = j + 1
        else:
            i += 1
    return out


def frame(p):
    """A reply frame around payload `p`, as a concentrator writes it."""
    body = b"!%04X" % len(p) + p
    return b">" + body + b"%02X" % (sum(body) & 0xFF) + b"\r"


def payload(frame):
    return frame[6:-3] if frame.endswith(b"\r") else frame[6:-2]


def decoded(frame):
    p = payload(frame)
    out = bytearray()
    for k in range(0, len(p) - 1, 2):
        h, l = hexval(p[k]), hexval(p[k + 1])
        out.append((max(h, 0) << 4) | max(l, 0))
    return bytes(out)


def reply_kind(frame):
    p = payload(frame)
    if p[:4] == b"1B5F":
        return p[:4] + p[6:10]
    if p[:2] in (b"1B", b"23"):
        return p[:4]
    return p[:2] + (b"+" if len(p) > 2 else b"")


class Corpus:
    def __init__(self, root):
        self.root = root
        self.counts = {}

    def clear(self, target):
        d = os.path.join(self.root, target)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(d):
            if f.startswith("rec-"):
                os.remove(os.path.join(d, f))

    def put(self, target, name, data):
        name = re.sub(r"[^A-Za-z0-9_.+-]", "_", name)
        path = os.path.join(self.root, target, "rec-" + name)
        with open(path, "wb") as f:
            f.write(data[:MAX_SEED * 2])
        self.counts[target] = self.counts.get(target, 0) + 1


def read(work, name):
    p = os.path.join(work, name)
    if not os.path.exists(p):
        return b""
    with open(p, "rb") as f:
        return f.read()


def lines_upto(text, limit):
    """The first whole lines of `text` up to about `limit` bytes."""
    if len(text) <= limit:
        return text
    cut = text.rfind(b"\n", 0, limit)
    return text[:cut + 1] if cut > 0 else text[:limit]


def main():
    work, root = sys.argv[1], sys.argv[2]
    c = Corpus(root)
    runs = sorted(f[:-4] for f in os.listdir(work) if f.endswith(".rep"))
    replies = {r: cut_replies(read(work, r + ".rep")) for r in runs}
    requests = {r: cut_requests(read(work, r + ".req")) for r in runs}

    # Distinct reply kinds, each with the two segments that follow it.
    kinds = {}
    for r in runs:
        segs = replies[r]
        for k, (what, data) in enumerate(segs):
            if what != "frame":
                continue
            kind = reply_kind(data)
            if kind not in kinds:
                kinds[kind] = (r, segs[k:k + 3])

    # reply_parser: [options] [reads] [stream] then the line bytes.
    for t in ("reply_parser",):
        c.clear(t)
    variants = [(0x00, 0x00, 0), (0x01, 0x05, 0), (0x03, 0x42, 0), (0x08, 0x01, 0), (0x10, 0x07, 0x10),
                (0x21, 0x13, 0), (0x05, 0x02, 0x20), (0x49, 0x0B, 0), (0x13, 0x06, 0), (0x0B, 0x03, 0x30)]
    for n, (kind, (run, segs)) in enumerate(list(kinds.items())[:28]):
        line = b"".join(d for _, d in segs)[:MAX_SEED]
        c.put("reply_parser", "%s-%s" % (run, kind.decode("latin-1")), bytes(variants[n % len(variants)]) + line)
    poll = b"".join(d for w, d in replies.get("poll", []) if w == "frame")
    if poll:
        c.put("reply_parser", "poll-cycle", bytes([0x01, 0x07, 0]) + lines_upto(poll, MAX_SEED).rstrip(b"\n"))
    # Boot-transfer answers travel in the tunnel's envelope but are the
    # session's (B1 other than 04 05); 04 05 and the listing end are the
    # tunnel's.
    boot = [b"1B5F0011B10F", b"1B5F0011B1", b"1B5F0011B10405", b"1B5F00106B01", b"1B5F0020FE01"]
    c.put("reply_parser", "boot-answers", bytes([0x01, 0x00, 0]) + b"".join(frame(p) for p in boot))
    c.put("reply_parser", "boot-answers-advanced", bytes([0x03, 0x05, 0]) + b"".join(frame(p) for p in boot))
    for r in runs:
        if not r.startswith("export-"):
            continue
        segs = replies[r]
        for k, (what, data) in enumerate(segs):
            if what == "raw" and k > 0 and segs[k - 1][0] == "frame":
                text = lines_upto(data, 1500)
                if text is not data and not text.endswith(b"#EndOfFile\r\n"):
                    text += b"#EndOfFile\r\n"
                after = segs[k + 1][1] if k + 1 < len(segs) else b""
                # The stream after the first reply, and from the start with
                # long pauses now and then.
                c.put("reply_parser", r + "-stream", bytes([0x00, 0x03, 0x81]) + segs[k - 1][1] + text + after)
                c.put("reply_parser", r + "-stream-pauses", bytes([0x01, 0x11, 0x88]) + text + after)
                break

    # device_info and diagnostics: one frame, without its CR.
    for t in ("device_info", "diagnostics"):
        c.clear(t)
    for kind, (run, segs) in list(kinds.items())[:30]:
        one = segs[0][1].rstrip(b"\r")
        for t in ("device_info", "diagnostics"):
            c.put(t, kind.decode("latin-1"), one)

    # tunnel_message: [reads] then the messages the tunnel replies carry.
    c.clear("tunnel_message")
    messages = []
    for r in runs:
        for what, data in replies[r]:
            if what == "frame" and payload(data)[:4] == b"1B5F":
                d = decoded(data)
                messages.append(b"\x02" + d[2:] + b"\x03")
    seen = set()
    for k, m in enumerate(messages):
        key = m[1:4]
        if key in seen or len(seen) >= 16:
            continue
        seen.add(key)
        c.put("tunnel_message", key.hex(), bytes([k & 0xFF]) + b"".join(messages[k:k + 4]))

    # request_reader: [options] [reads] then three requests.
    c.clear("request_reader")
    seen = set()
    for r in runs:
        reqs = requests[r]
        for k, q in enumerate(reqs):
            p = q[6:10] if q.startswith(b">?") else q[:4]
            key = p if p[:2] in (b"1B", b"23", b"(&", b"(?") else p[:2]
            if key in seen or len(seen) >= 20:
                continue
            seen.add(key)
            c.put("request_reader", "%s-%s" % (r, key.decode("latin-1")),
                  bytes([len(seen) & 1, len(seen) * 7 & 0xFF]) + b"".join(reqs[k:k + 3]))

    # exchange: operations over recorded replies (see exchange_fuzz.cpp).
    c.clear("exchange")
    table = [b"0B", b"01", b"1B5A", b"1B5D", b"0C", b"13", None, b"215B"]

    def arrive(frame):
        ops = bytearray()
        for k in range(0, len(frame), 32):
            piece = frame[k:k + 32]
            ops += bytes([0x20 | (len(piece) - 1)]) + piece
        return bytes(ops)

    for idx, code in enumerate(table):
        match = None
        for kind, (run, segs) in kinds.items():
            p = payload(segs[0][1])
            if code is None or p.startswith(code):
                match = segs[0][1]
                break
        if match is None:
            continue
        name = code.decode() if code else "any"
        c.put("exchange", "matched-" + name, bytes([0x00, idx]) + arrive(match) + b"\x80")
        c.put("exchange", "late-then-matched-" + name,
              bytes([0x03, idx, 0x6F, 0x6F]) + arrive(match) + bytes([0x80, 0xA0, idx, 0x41, 0x00, 0x00, 0x80]))
    silence = bytes([0x00, 0x08]) + bytes([0x7F, 0x64] * 5)
    c.put("exchange", "silence-gives-up", silence)
    wrong = bytes([0x02, 0x01]) + bytes([0x42, 0x0C, 0x00, 0x80] * 4)
    c.put("exchange", "wrong-codes-give-up", wrong)
    c.put("exchange", "stale-answer", bytes([0x00, 0x01, 0x7F, 0xA0, 0x02, 0x41, 0x01, 0x00, 0x80, 0x40, 0, 0, 0x80]))
    c.put("exchange", "cut-short", bytes([0x02, 0x00, 0x50, 0, 0, 0xC0, 0x63, 0x40, 0, 0, 0x80]))
    c.put("exchange", "clock-wrap", bytes([0x01, 0x0D]) + bytes([0x7F] * 16) + bytes([0x40, 0, 0, 0x80]))
    # A late answer whose sub-code is stale, then one whose sub-code is not.
    c.put("exchange", "stale-sub-code", bytes([0x00, 0x02, 0xA0, 0x03, 0x42, 0x1B, 0x5A, 0x80, 0x42, 0x1B, 0x5B, 0x80]))
    # Given up long ago: the stale answer counts as a wrong code again.
    c.put("exchange", "stale-expired", bytes([0x00, 0x01, 0xA0, 0x00]) + bytes([0x7F] * 4) + bytes([0x42, 0x01, 0, 0x80]))
    c.put("exchange", "quiet-give-up", bytes([0x00, 0x04]) + bytes([0x7F] * 4))
    c.put("exchange", "caller-gives-up", bytes([0x02, 0x05]) + bytes([0x42, 0x77, 0x00, 0x80] * 4))
    c.put("exchange", "any-code", bytes([0x00, 0x06, 0x42, 0x99, 0x00, 0x80]))
    c.put("exchange", "wrong-sub-codes", bytes([0x00, 0x03]) + bytes([0x42, 0x1B, 0x5A, 0x80] * 4))
    c.put("exchange", "idle", bytes([0x00, 0xA0, 0xC0, 0x80, 0xE0, 0x07, 0xC0, 0x6A, 0x40, 0, 0, 0xC0, 0x80]))
    c.put("exchange", "serial", bytes([0x01, 0x00, 0x6A, 0x30, 0, 0, 0xC0, 0x6A, 0x40, 0, 0, 0x80, 0x00, 0x7F, 0x7F]))

    # record_line_reader: [kind] [reads] then the streamed file; csv_loader:
    # [kind] then the file the export wrote.
    for t in ("record_line_reader", "csv_loader", "event_texts", "config_file", "identifier_file",
              "fuelling_record", "update_list"):
        c.clear(t)
    order = ["events", "mqtt-events", "fuellings", "identifiers", "configuration", "nozzle-codes"]
    csv_kinds = {"events": 0, "mqtt-events": 1, "fuellings": 2, "nozzle-codes": 3}
    events = []
    for i, kind in enumerate(order):
        segs = replies.get("export-" + kind, [])
        stream = b"".join(d for w, d in segs if w == "raw")
        if stream:
            text = lines_upto(stream, 2500)
            if not text.endswith(b"#EndOfFile\r\n"):
                text += b"#EndOfFile\r\n"
            c.put("record_line_reader", kind, bytes([i, 0x00]) + text)
            c.put("record_line_reader", kind + "-pieces", bytes([i, 0x2B]) + text)
            if kind in ("events", "mqtt-events"):
                c.put("record_line_reader", kind + "-described", bytes([i + 6, 0x07]) + text)
                events += [l.split(b";") for l in stream.split(b"\r\n")]
            # Lines the reader must cut or skip: a field too long, too many
            # fields, blank lines, a last field without ';', bytes after the
            # end line.
            rows = [l for l in text.split(b"\r\n") if l and not l.startswith(b"#")]
            odd = [b"x" * 5200 + b";" + rows[-1], b"1;" * 300, b"", b"\r", rows[-1].rstrip(b";") + b"\x01end"]
            c.put("record_line_reader", kind + "-odd-lines", bytes([i + (6 if i < 2 else 0), 0x11])
                  + b"\r\n".join(rows[:3] + odd) + b"\r\n#EndOfFile\r\n" + rows[-1] + b"\r\n")
        csv = read(work, kind + ".csv")
        if csv and kind in csv_kinds:
            sel = csv_kinds[kind]
            text = lines_upto(csv, 2500)
            c.put("csv_loader", kind, bytes([sel]) + text)
            lines = text.split(b"\r\n")
            if kind in ("events", "mqtt-events"):
                c.put("csv_loader", kind + "-described", bytes([sel + 4]) + text)
                heading = lines[0].split(b";")
                heading[4] = b"xVento"
                c.put("csv_loader", kind + "-other-heading", bytes([sel + 4]) + b";".join(heading) + b"\r\n"
                      + b"\r\n".join(lines[1:4]))
            if kind == "nozzle-codes":
                c.put("csv_loader", kind + "-n-heading", bytes([sel]) + b"N" + lines[0][1:] + b"\r\n"
                      + b"\r\n".join(lines[1:4]))
            # A field too long, too many fields, a last line without its end.
            c.put("csv_loader", kind + "-odd-lines", bytes([sel]) + b"\r\n".join(
                lines[:2] + [b"y" * 5100 + b";" + lines[1], b"2;" * 300]) + b"\r\n" + lines[1].rstrip(b";"))
            c.put("csv_loader", kind + "-heading-only", bytes([sel]) + lines[0])
    live = read(work, "live.csv")
    if live:
        c.put("csv_loader", "live-fuellings", bytes([2]) + lines_upto(live, 2500))
    conf = read(work, "configuration.csv")
    if conf:
        c.put("config_file", "configuration.csv", lines_upto(conf, 5000))
        # The file with one field of its first position spoilt, field by
        # field: each is refused for its own reason.
        lines = conf.split(b"\r\n")
        first = next((k for k, l in enumerate(lines) if l[:1].isdigit() and l.count(b";") >= 10), None)
        if first is not None:
            fields = lines[first].split(b";")
            for k in range(len(fields)):
                for bad in (b"Z", b"99"):
                    spoilt = fields[:k] + [bad] + fields[k + 1:]
                    text = b"\r\n".join(lines[:first] + [b";".join(spoilt)] + lines[first + 1:first + 3])
                    c.put("config_file", "field%02d-%s" % (k, bad.decode()), text)
            # A byte order mark, blanks at line ends, a short line, a long
            # line, a price with two separators and one too long, a nozzle
            # and a slot given twice.
            row = lines[first]
            price = fields[:]
            price[8] = b"1,2,3"
            long_price = fields[:]
            long_price[8] = b"12345678"
            odd = [b"\xef\xbb\xbf" + lines[0]] + lines[1:first] + [
                row + b" \t", b";".join(fields[:10]), row + b"x" * 3000, b";".join(price), b";".join(long_price),
                row, row]
            c.put("config_file", "odd-lines", b"\r\n".join(odd) + b"\r\n")
    ids = read(work, "identifiers.csv")
    if ids:
        c.put("identifier_file", "identifiers.csv", lines_upto(ids, 3000))

    # event_texts: [name length] then the name and the information field.
    seen = set()
    for f in events:
        if len(f) < 6 or f[4] in seen or len(seen) >= 20:
            continue
        seen.add(f[4])
        c.put("event_texts", f[4].decode("latin-1") or "empty", bytes([len(f[4])]) + f[4] + f[5])
        c.put("event_texts", (f[4].decode("latin-1") or "empty") + "-last", bytes([0x80 | len(f[4])]) + f[4] + f[5])

    # fuelling_record: [layout and locale] then a record as it follows the code.
    seen = set()
    for r in runs:
        for what, data in replies[r]:
            p = payload(data) if what == "frame" else b""
            if not p.startswith(b"02") or len(p) < 3:
                continue
            rec = p[2:]
            if len(rec) in seen or len(seen) >= 4:
                continue
            seen.add(len(rec))
            for sel in (0x00, 0x05, 0x1A):
                c.put("fuelling_record", "%d-%02x" % (len(rec), sel), bytes([sel]) + rec)

    lst = read(work, "update-list.txt")
    if lst:
        c.put("update_list", "update-list", lst)
        c.put("update_list", "update-list-utf8", b"\xef\xbb\xbf" + lst.decode("cp1252").encode("utf-8"))
        # The list's first entry spoilt in every way a line can be refused.
        good = next(l for l in lst.split(b"\r\n") if l and not l.startswith(b"#"))
        name, version, folder, url = good.split(b";", 3)
        host = url[:url.index(b"/", 8)]
        bad = [
            b";" + version + b";" + folder + b";" + url, b"N\x01;" + version + b";" + folder + b";" + url,
            b"N" * 300 + b";" + version + b";" + folder + b";" + url, name + b";;" + folder + b";" + url,
            name + b";" + b"9" * 100 + b";" + folder + b";" + url, name + b";1\x02;" + folder + b";" + url,
            name + b";" + version + b";/abs;" + url, name + b";" + version + b";C:x;" + url,
            name + b";" + version + b";a/../..;" + url, name + b";" + version + b";a\x03;" + url,
            name + b";" + version + b";" + b"p" * 300 + b";" + url,
            name + b";" + version + b";" + folder + b";ftp://127.0.0.1/f",
            name + b";" + version + b";" + folder + b";http:///f", name + b";" + version + b";" + folder + b";" + host + b"/",
            name + b";" + version + b";" + folder + b";" + host + b"/..", name + b";" + version + b";" + folder + b";" + host + b"/a%5Cb",
            name + b";" + version + b";" + folder + b";" + host + b"/" + b"u" * 3000,
            name + b";" + version + b";" + folder + b";" + b"http://" + b"x" * 4100,
            name + b";" + version, b"   ", b"#" + good, good,
        ]
        c.put("update_list", "refused-lines", b"\r\n".join(bad) + b"\n")
        c.put("update_list", "too-many", b"".join(b"N%d;1.%d;F;%s/f%d\n" % (k, k, host, k) for k in range(1002)))

    # boot_monitor: the raw records of an image, then faults: a bad address
    # record, a bad data record in a group, an address past any memory, an
    # unknown type, an end with a bad sum and the end.
    def record(kind, address, data, spoil=False):
        body = bytes([len(data), address >> 8 & 0xFF, address & 0xFF, kind]) + data
        return b":" + body + bytes([(-sum(body) + (1 if spoil else 0)) & 0xFF])
    image = record(4, 0, b"\x00\x00") + b"".join(record(0, a, bytes(range(a & 0xFF, (a & 0xFF) + 16)))
                                                 for a in range(0, 0x240, 16))
    faults = (record(4, 0, b"\x00\x00\x00") + record(0, 0x300, bytes(16), True) + image[-400:]
              + record(4, 0, b"\xff\xff") + record(0, 0xFFF0, bytes(16)) + record(5, 0, b"\x00")
              + record(1, 0, b"") + record(1, 0, b"", True))
    c.clear("boot_monitor")
    for first, name in ((0x3A, "transfer"), (0x01, "refused-group"), (0x08, "silent-group"), (0xE0, "mute")):
        c.put("boot_monitor", name, bytes([first]) + image + record(1, 0, b""))
    c.put("boot_monitor", "faults", bytes([0x00]) + faults)

    for t, n in sorted(c.counts.items()):
        print("==> %s: %d recorded seeds" % (t, n))


if __name__ == "__main__":
    main()
