#!/usr/bin/env python3
"""Exports end to end: every patch bivisor writes is applied back by a tool
that is not bivisor (xdelta3 for VCDIFF, the appliers below for BPS and IPS,
written from the formats' own descriptions) and compared with B; every JSON
listing is read by Python's JSON parser and compared with references written
here.

Usage: exports_test.py BIVISOR READ_FAULTS_LIBRARY GROUP
GROUP: vcdiff, vcdiff-large, bps, ips, output, json.
"""
import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import zlib

BIVISOR, FAULTS, GROUP = sys.argv[1], sys.argv[2], sys.argv[3]
WORK = tempfile.mkdtemp(prefix="bivisor-exports-")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def path(name):
    return os.path.join(WORK, name)


def write(name, data):
    with open(path(name), "wb") as f:
        f.write(data)
    return path(name)


def read(p):
    with open(p, "rb") as f:
        return f.read()


def run(args, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    if "LD_PRELOAD" in (env or {}):
        # A sanitizer runtime would otherwise insist on coming first.
        full_env["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    return subprocess.run([BIVISOR] + args, capture_output=True, env=full_env, timeout=600)


# --- BPS, from its description: "BPS1", numbers, four actions, three CRC32s.
def bps_number(p, i):
    data, shift = 0, 1
    while True:
        x = p[i]
        i += 1
        data += (x & 0x7F) * shift
        if x & 0x80:
            return data, i
        shift <<= 7
        data += shift


def bps_apply(source, patch):
    assert patch[:4] == b"BPS1", "no BPS1 header"
    assert zlib.crc32(patch[:-4]) == int.from_bytes(patch[-4:], "little"), "patch CRC"
    i = 4
    source_size, i = bps_number(patch, i)
    target_size, i = bps_number(patch, i)
    metadata_size, i = bps_number(patch, i)
    i += metadata_size
    assert source_size == len(source), "source size"
    assert zlib.crc32(source) == int.from_bytes(patch[-12:-8], "little"), "source CRC"
    target = bytearray()
    source_relative = target_relative = 0
    end = len(patch) - 12
    while i < end:
        word, i = bps_number(patch, i)
        action, length = word & 3, (word >> 2) + 1
        if action == 0:  # SourceRead
            target += source[len(target):len(target) + length]
        elif action == 1:  # TargetRead
            target += patch[i:i + length]
            i += length
        else:
            data, i = bps_number(patch, i)
            offset = -(data >> 1) if data & 1 else data >> 1
            if action == 2:  # SourceCopy
                source_relative += offset
                target += source[source_relative:source_relative + length]
                source_relative += length
            else:  # TargetCopy, byte by byte: it may overlap what it makes
                target_relative += offset
                for _ in range(length):
                    target.append(target[target_relative])
                    target_relative += 1
    assert i == end, "actions overrun the checksums"
    assert len(target) == target_size, "target size"
    assert zlib.crc32(target) == int.from_bytes(patch[-8:-4], "little"), "target CRC"
    return bytes(target)


# --- IPS: "PATCH", records of a 3-byte offset and a 2-byte size (0: a run of
# a 2-byte count and one byte), "EOF".
def ips_apply(source, patch):
    assert patch[:5] == b"PATCH", "no PATCH header"
    out = bytearray(source)
    i = 5
    while True:
        offset = patch[i:i + 3]
        if offset == b"EOF":
            i += 3
            break
        at = int.from_bytes(offset, "big")
        size = int.from_bytes(patch[i + 3:i + 5], "big")
        i += 5
        if size == 0:
            count = int.from_bytes(patch[i:i + 2], "big")
            data = patch[i + 2:i + 3] * count
            i += 3
        else:
            data = patch[i:i + size]
            i += size
        if len(out) < at + len(data):
            out += bytes(at + len(data) - len(out))
        out[at:at + len(data)] = data
    assert i == len(patch), "bytes after EOF"
    return bytes(out)


def small_pairs():
    rnd = random.Random(7)
    noise = bytes(rnd.getrandbits(8) for _ in range(70000))
    block = noise[:20000]
    pairs = [
        ("empty-empty", b"", b""),
        ("empty-some", b"", b"hello"),
        ("some-empty", b"hello", b""),
        ("equal", noise[:5000], noise[:5000]),
        ("one-byte", b"a", b"b"),
        ("changed-middle", noise[:4096], noise[:2000] + b"XYZ" + noise[2003:4096]),
        ("appended", noise[:3000], noise[:3000] + b"tail" * 100),
        ("cut-short", noise[:3000], noise[:2500]),
        ("removed", noise[:30000], noise[:10000] + noise[20000:30000]),
        ("inserted", noise[:30000], noise[:15000] + b"new bytes" * 500 + noise[15000:30000]),
        ("unrelated", noise[:9000], noise[30000:41000]),
        ("runs", bytes(5000), bytes(1000) + b"\x07" * 3000 + bytes(1000)),
    ]
    # Changes 15 to 19 equal bytes apart: the shortest copies between them.
    close = bytearray(noise[:2000])
    at = 100
    for gap in (15, 16, 17, 18, 19, 16):
        close[at] ^= 0xFF
        at += gap + 1
    pairs.append(("close-changes", noise[:2000], bytes(close)))
    # Many insertions and removals through a long file.
    a = noise[:60000]
    b = bytearray()
    for k in range(0, 60000, 1500):
        b += a[k:k + 1200] + (b"+" * (k % 37) if k % 3000 else b"")
    pairs.append(("insertion-rich", a, bytes(b)))
    # One block moved from the front to the back.
    a = block + noise[20000:70000]
    pairs.append(("moved-block", a, noise[20000:70000] + block))
    return pairs


def patch_round_trip(fmt, name, a, b, apply):
    pa, pb = write(name + ".a", a), write(name + ".b", b)
    r = run(["--patch", fmt, pa, pb])
    check(r.returncode == 0, f"{fmt} {name}: status {r.returncode}, {r.stderr!r}")
    if r.returncode != 0:
        return None
    try:
        made = apply(pa, r.stdout)
    except (AssertionError, IndexError, subprocess.CalledProcessError) as e:
        check(False, f"{fmt} {name}: the patch does not apply: {e}")
        return None
    check(made == b, f"{fmt} {name}: applied, the patch makes {len(made)} bytes unlike B")
    return r.stdout


def xdelta3_apply(pa, patch):
    pp = write("p.vcdiff", patch)
    out = path("xdelta3.out")
    subprocess.run(["xdelta3", "-d", "-f", "-s", pa, pp, out], check=True, capture_output=True)
    return read(out)


def test_vcdiff():
    sizes = {}
    for name, a, b in small_pairs():
        patch = patch_round_trip("vcdiff", name, a, b, xdelta3_apply)
        sizes[name] = len(patch) if patch else None
    # Patches say what changed, not the whole file.
    check(sizes["inserted"] is not None and sizes["inserted"] < 4600,
          f"vcdiff: insertion of 4500 bytes makes {sizes['inserted']} bytes")
    check(sizes["equal"] is not None and sizes["equal"] < 40,
          f"vcdiff: equal files make {sizes['equal']} bytes")


def test_vcdiff_large():
    # 100 MiB, mostly zeros with scattered noise; B has 4 KiB inserted, a
    # change and 64 KiB removed.
    rnd = random.Random(11)
    size = 100 << 20
    pa, pb = path("large.a"), path("large.b")
    with open(pa, "wb") as f:
        f.truncate(size)
        for k in range(0, size, 1 << 20):
            f.seek(k)
            f.write(rnd.randbytes(4096))
    inserted = rnd.randbytes(4096)
    with open(pa, "rb") as fa, open(pb, "wb") as fb:
        done = 0
        for cut, action in ((30 << 20, "insert"), (70 << 20, "change"), (90 << 20, "remove")):
            while done < cut:
                chunk = fa.read(min(1 << 20, cut - done))
                fb.write(chunk)
                done += len(chunk)
            if action == "insert":
                fb.write(inserted)
            elif action == "change":
                fb.write(b"changed!" * 8)
                fa.seek(64, 1)
                done += 64
            else:
                fa.seek(65536, 1)
                done += 65536
        while True:
            chunk = fa.read(1 << 20)
            if not chunk:
                break
            fb.write(chunk)
    pp = path("large.vcdiff")
    r = run(["--patch", "vcdiff", "-o", pp, pa, pb])
    check(r.returncode == 0, f"vcdiff large: status {r.returncode}, {r.stderr!r}")
    size_patch = os.path.getsize(pp) if os.path.exists(pp) else None
    check(size_patch is not None and size_patch < 16384, f"vcdiff large: patch of {size_patch} bytes")
    out = path("large.out")
    d = subprocess.run(["xdelta3", "-d", "-f", "-s", pa, pp, out], capture_output=True)
    check(d.returncode == 0, f"vcdiff large: xdelta3 says {d.stderr!r}")
    c = subprocess.run(["cmp", out, pb], capture_output=True)
    check(c.returncode == 0, f"vcdiff large: applied, unlike B: {c.stdout!r}")
    for p in (pa, pb, out, pp):
        if os.path.exists(p):
            os.unlink(p)


def test_bps():
    for name, a, b in small_pairs():
        patch_round_trip("bps", name, a, b, lambda pa, patch: bps_apply(read(pa), patch))
    # A patch that does not say the source's CRC is not the appliers' problem:
    # check that the applier here would notice a wrong one.
    a, b = b"abcdefgh" * 100, b"abcdXfgh" * 100
    pa, pb = write("crc.a", a), write("crc.b", b)
    patch = run(["--patch", "bps", pa, pb]).stdout
    try:
        bps_apply(b"abcdefgX" + a[8:], patch)
        check(False, "bps: a patch applied to another source went unnoticed")
    except AssertionError:
        pass


def test_ips():
    for name, a, b in small_pairs():
        if len(b) < len(a):
            continue
        patch_round_trip("ips", name, a, b, lambda pa, patch: ips_apply(read(pa), patch))
    # Differences at the offset that reads "EOF", as bytes and as a run.
    base = bytes(0x454F46 + 100)
    for name, b in (("eof-byte", base[:0x454F46] + b"Z" + base[0x454F47:]),
                    ("eof-run", base[:0x454F46] + b"R" * 40 + base[0x454F46 + 40:])):
        patch = patch_round_trip("ips", name, base, b, lambda pa, p: ips_apply(read(pa), p))
        if patch is not None:
            starts = []
            i = 5
            while patch[i:i + 3] != b"EOF":
                starts.append(int.from_bytes(patch[i:i + 3], "big"))
                size = int.from_bytes(patch[i + 3:i + 5], "big")
                i += 5 + (3 if size == 0 else size)
            check(0x454F46 not in starts, f"ips {name}: a record starts at 0x454f46")
    # Refusals: status 2, a message, and no patch.
    pa = write("ref.a", b"x" * 100)
    pb = write("ref.b", b"x" * 99)
    r = run(["--patch", "ips", pa, pb])
    check(r.returncode == 2 and b"shorter" in r.stderr and r.stdout == b"",
          f"ips shorter: {r.returncode} {r.stderr!r}")
    big = path("ref.big")
    with open(big, "wb") as f:
        f.truncate((16 << 20) + 1)
    r = run(["--patch", "ips", pa, big])
    check(r.returncode == 2 and b"16 MiB" in r.stderr and r.stdout == b"",
          f"ips over 16 MiB: {r.returncode} {r.stderr!r}")
    # Exactly 16 MiB is allowed, its last byte included.
    edge_a = path("edge.a")
    with open(edge_a, "wb") as f:
        f.truncate(16 << 20)
    edge_b = write("edge.b", bytes((16 << 20) - 1) + b"!")
    r = run(["--patch", "ips", edge_a, edge_b])
    check(r.returncode == 0, f"ips 16 MiB: {r.returncode} {r.stderr!r}")
    if r.returncode == 0:
        check(ips_apply(read(edge_a), r.stdout) == read(edge_b), "ips 16 MiB: applied, unlike B")


def test_output():
    a, b = b"0123456789" * 1000, b"0123456789" * 500 + b"new" + b"0123456789" * 500
    pa, pb = write("o.a", a), write("o.b", b)
    out = path("o.bps")
    r = run(["--patch", "bps", "-o", out, pa, pb])
    check(r.returncode == 0 and r.stdout == b"", f"-o: {r.returncode} {r.stderr!r}")
    check(os.path.exists(out) and bps_apply(a, read(out)) == b, "-o: the file is not the patch")
    check(sorted(os.listdir(WORK)) == sorted(["o.a", "o.b", "o.bps"]), f"-o left {os.listdir(WORK)}")
    # A write that fails half way leaves what stood under the name as it was.
    write("o.bps", b"old")
    r = run(["--patch", "bps", "-o", out, pa, pb], {"LD_PRELOAD": FAULTS, "BIVISOR_FAULTS": "o.bps:20:0:enospc"})
    check(r.returncode == 2 and b"No space" in r.stderr, f"-o enospc: {r.returncode} {r.stderr!r}")
    check(read(out) == b"old", "-o enospc: the old file was touched")
    check(sorted(os.listdir(WORK)) == sorted(["o.a", "o.b", "o.bps"]), f"-o enospc left {os.listdir(WORK)}")
    # A read error, likewise, and it is named.
    for fmt in ("vcdiff", "bps"):
        r = run(["--patch", fmt, "-o", out, pa, pb], {"LD_PRELOAD": FAULTS, "BIVISOR_FAULTS": "o.b:0:100000:eio"})
        check(r.returncode == 2 and b"o.b: Input/output error" in r.stderr, f"-o eio {fmt}: {r.returncode} {r.stderr!r}")
        check(read(out) == b"old", f"-o eio {fmt}: the old file was touched")
    # Nowhere to write, an unknown format, a terminal.
    r = run(["--patch", "bps", "-o", path("no/such/dir/p"), pa, pb])
    check(r.returncode == 2 and b"No such file" in r.stderr, f"-o bad dir: {r.returncode} {r.stderr!r}")
    r = run(["--patch", "zip", pa, pb])
    check(r.returncode == 2 and b"vcdiff, bps or ips" in r.stderr, f"bad format: {r.returncode} {r.stderr!r}")
    r = run(["--patch", "vcdiff", pa])
    check(r.returncode == 2, f"one name: {r.returncode}")
    # A reader that goes away: status 2 (the patch is not whole), quietly.
    big_a = random.Random(1).randbytes(8 << 20)
    pa, pb = write("big.a", big_a), write("big.b", big_a[::-1])
    r = subprocess.run(f"{BIVISOR} --patch bps {pa} {pb} | head -c 10 >/dev/null; echo ${{PIPESTATUS[0]}}",
                       shell=True, capture_output=True, executable="/bin/bash")
    check(r.stdout.strip() == b"2" and r.stderr == b"", f"closed pipe: {r.stdout!r} {r.stderr!r}")
    # Ended by a signal while the patch is being made: nothing is left behind.
    for name in ("o.a", "o.b"):
        os.unlink(path(name))
    os.unlink(out)
    with open(path("long.a"), "wb") as f:
        f.write(random.Random(2).randbytes(64 << 20))
    with open(path("long.b"), "wb") as f:
        f.write(b"x" + read(path("long.a")))
    p = subprocess.Popen([BIVISOR, "--patch", "vcdiff", "-o", out, path("long.a"), path("long.b")])
    for _ in range(1000):
        if any(n.startswith("o.bps.") for n in os.listdir(WORK)) or p.poll() is not None:
            break
        time.sleep(0.01)
    p.terminate()
    p.wait()
    check(p.returncode == -15, f"signal: ended with {p.returncode}")
    check(not any(n.startswith("o.bps") for n in os.listdir(WORK)), f"signal left {os.listdir(WORK)}")


def listing(args, env=None):
    r = run(["--list"] + args, env)
    try:
        doc = json.loads(r.stdout)
    except ValueError as e:
        check(False, f"--list {args}: not JSON ({e}): {r.stdout[:300]!r}")
        doc = None
    return r, doc


def region(a_offset, a_length, b_offset, b_length, kind):
    return {"a": {"offset": a_offset, "length": a_length},
            "b": {"offset": b_offset, "length": b_length}, "kind": kind}


def test_json():
    a = bytes(range(256)) * 4
    b = bytearray(a)
    b[10] ^= 1
    b[500:503] = b"xyz"
    pa, pb = write("j.a", a), write("j.b", bytes(b) + b"tail")
    r, doc = listing(["--json", pa, pb])
    check(r.returncode == 1, f"json: status {r.returncode}")
    if doc:
        check(doc["format"] == "bivisor-differences" and doc["version"] == 1, "json: format")
        check(doc["a"] == {"name": pa, "size": 1024} and doc["b"] == {"name": pb, "size": 1028},
              f"json: files {doc['a']} {doc['b']}")
        check(doc["regions"] == [region(10, 1, 10, 1, "changed"), region(500, 3, 500, 3, "changed"),
                                 region(1024, 0, 1024, 4, "inserted")], f"json: {doc['regions']}")
        check(doc["summary"] == {"regions": 3, "differing": 8}, f"json: summary {doc['summary']}")
        check("alignment" not in doc and "error" not in doc, "json: members it should not have")
    # Aligned: an insertion of 100 bytes at 3000 and a removal at 6000.
    rnd = random.Random(3)
    a = rnd.randbytes(10000)
    b = a[:3000] + b"I" * 100 + a[3000:6000] + a[6200:]
    pa, pb = write("ja.a", a), write("ja.b", b)
    for args in (["--align", "--json"], ["--json", "--align"]):
        r, doc = listing(args + [pa, pb])
        check(r.returncode == 1, f"json aligned: status {r.returncode}")
        if doc:
            check(doc["regions"] == [region(3000, 0, 3000, 100, "inserted"),
                                     region(6000, 200, 6100, 0, "removed")], f"json aligned: {doc['regions']}")
            check(doc["alignment"] == {"pieces": 3, "inserted": 100, "removed": 200, "moved": 0},
                  f"json aligned: counts {doc['alignment']}")
    # A block moved, bytes removed beside its old place, 3 bytes inserted, and
    # a copy after 100 new bytes: the removed and the inserted region are cut
    # into parts as the plain listing cuts them, each named part with its
    # other side's offset.
    p, m, x, q, new = (random.Random(s).randbytes(n) for s, n in
                       ((11, 20000), (12, 5000), (13, 200), (14, 30000), (15, 100)))
    ma = write("jmove.a", p + m + x + q)
    mb = write("jmove.b", p + q[:10000] + b"xyz" + q[10000:] + m + new + p[1000:3000])
    r, doc = listing(["--json", "--align", ma, mb])
    check(r.returncode == 1, f"json moves: status {r.returncode}")
    if doc:
        expected = [dict(region(20000, 5000, 20000, 0, "moved-to"), target=50003),
                    region(25000, 200, 20000, 0, "removed"),
                    region(35200, 0, 30000, 3, "inserted"),
                    dict(region(55200, 0, 50003, 5000, "moved-from"), source=20000),
                    region(55200, 0, 55003, 100, "inserted"),
                    dict(region(55200, 0, 55103, 2000, "copy-of"), source=1000)]
        check(doc["regions"] == expected, f"json moves: {doc['regions']}")
        check(doc["alignment"] == {"pieces": 3, "inserted": 103, "removed": 200, "moved": 7000},
              f"json moves: counts {doc['alignment']}")
        check(doc["summary"] == {"regions": 6, "differing": 12303}, f"json moves: summary {doc['summary']}")
        # The plain listing says the same, line for line.
        plain = run(["--list", "--align", ma, mb]).stdout.decode().splitlines()
        said = []
        for g in doc["regions"]:
            line = f"{g['a']['offset']:#x} {g['a']['length']} {g['b']['offset']:#x} {g['b']['length']}"
            other = g.get("source", g.get("target"))
            said.append(line + (f" {g['kind']} {other:#x}" if other is not None else ""))
        check(plain == said, f"json moves: plain {plain} json {said}")
    # With --parts each region names the part of each file where it starts:
    # two PNG files whose second IDAT chunk differs; null outside every part.
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    pixels = random.Random(3).randbytes(80)
    png_a = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", bytes(13)) + chunk(b"IDAT", pixels[:40])
             + chunk(b"IDAT", pixels[40:]) + chunk(b"IEND", b""))
    png_b = bytearray(png_a)
    second = 8 + 25 + 52 + 8  # the second IDAT's data
    png_b[second + 4] ^= 1
    pa2, pb2 = write("jp.a.png", png_a), write("jp.b.png", bytes(png_b) + b"tail")
    for args in (["--json", "--parts"], ["--align", "--json", "--parts"]):
        r, doc = listing(args + [pa2, pb2])
        parts = [g.get("parts") for g in doc["regions"]] if doc else None
        check(r.returncode == 1 and parts == [{"a": "IDAT #2", "b": "IDAT #2"}, {"a": None, "b": None}],
              f"json {args}: {r.returncode} {parts}")
    # The same file, identical files, and a stream: a document with no region, status 0.
    for args in ([pa, pa], [pa, write("ja.copy", a)], ["--align", pa, pa]):
        r, doc = listing(["--json"] + args)
        check(r.returncode == 0 and doc is not None and doc["regions"] == []
              and doc["summary"] == {"regions": 0, "differing": 0}, f"json same {args}: {r.returncode} {doc}")
    r = subprocess.run(f"cat {pa} | {BIVISOR} --list --json - {pb}", shell=True, capture_output=True)
    doc = json.loads(r.stdout)
    # Shifted bytes from 3000 on, then A's tail: one region by the region rule.
    check(r.returncode == 1 and doc["a"] == {"name": "-", "size": None} and len(doc["regions"]) == 1,
          f"json stream: {r.returncode} {doc}")
    # Names that are not UTF-8, with quotes and control characters.
    odd = os.path.join(WORK.encode(), b"odd\xff\"\\\n.bin")
    with open(odd, "wb") as f:
        f.write(b"other")
    r = subprocess.run([BIVISOR.encode(), b"--list", b"--json", odd, pa.encode()], capture_output=True)
    try:
        doc = json.loads(r.stdout.decode("utf-8"))
        check(doc["a"]["name"] == WORK + "/odd\\xff\"\\\n.bin", f"json odd name: {doc['a']['name']!r}")
    except ValueError as e:
        check(False, f"json odd name: not JSON ({e}): {r.stdout!r}")
    # A read error: the regions decided before it, an "error" member, status 2.
    big_a = rnd.randbytes(3 << 20)
    big_b = bytearray(big_a)
    big_b[100] ^= 1
    pa, pb = write("je.a", big_a), write("je.b", bytes(big_b))
    for args in (["--json"], ["--align", "--json"]):
        r, doc = listing(args + [pa, pb], {"LD_PRELOAD": FAULTS, "BIVISOR_FAULTS": "je.b:2097152:4096:eio"})
        check(r.returncode == 2, f"json {args} eio: status {r.returncode}")
        if doc:
            check(doc["regions"] == [region(100, 1, 100, 1, "changed")], f"json {args} eio: {doc['regions']}")
            check(doc.get("error", {}).get("file") == pb and "Input/output" in doc["error"]["message"],
                  f"json {args} eio: error {doc.get('error')}")
    # A reader that goes away after the first line ends the listing quietly.
    many_b = bytearray(big_a)
    for k in range(0, len(many_b), 1000):
        many_b[k] ^= 0xFF
    pb = write("jm.b", bytes(many_b))
    r = subprocess.run(f"{BIVISOR} --list --json {pa} {pb} | head -c 100 >/dev/null; echo ${{PIPESTATUS[0]}}",
                       shell=True, capture_output=True, executable="/bin/bash")
    check(r.stdout.strip() == b"1" and r.stderr == b"", f"json closed pipe: {r.stdout!r} {r.stderr!r}")
    # A failed write: status 2.
    r = subprocess.run(f"{BIVISOR} --list --json {pa} {pb} > /dev/full", shell=True, capture_output=True)
    check(r.returncode == 2 and b"write error" in r.stderr, f"json /dev/full: {r.returncode} {r.stderr!r}")


TESTS = {"vcdiff": test_vcdiff, "vcdiff-large": test_vcdiff_large, "bps": test_bps,
         "ips": test_ips, "output": test_output, "json": test_json}
try:
    TESTS[GROUP]()
finally:
    subprocess.run(["rm", "-rf", WORK])
if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
print("all passed")
