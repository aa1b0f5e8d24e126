#!/usr/bin/env python3
"""Writes jpeg_fixtures.cpp: the JPEG files that stb_image_write cannot make (grey
baseline with restart markers, grey and colour progressive with a Huffman table
before every scan, grey progressive of 64 single-coefficient scans, colour
progressive with restart markers, colour baseline with a scan per component,
CMYK baseline and progressive) as byte arrays. Standard library only; run from
this folder:
python3 make_jpeg_fixtures.py > jpeg_fixtures.cpp"""
import math
import sys

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48,
          41, 34, 27, 20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15,
          23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
QUANT = [max(1, (8 + u + v) // 4) for v in range(8) for u in range(8)]  # natural order


def fdct(block):
    out = [0] * 64
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += (block[y * 8 + x] - 128) * math.cos((2 * x + 1) * u * math.pi / 16) \
                        * math.cos((2 * y + 1) * v * math.pi / 16)
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v * 8 + u] = int(round(s * cu * cv / 4 / QUANT[v * 8 + u]))
    return [out[z] for z in ZIGZAG]  # zigzag order


def plane_blocks(plane, w, h, bw, bh):
    """bw x bh blocks of the plane, edges replicated; block rows of zigzag coefficients."""
    rows = []
    for by in range(bh):
        row = []
        for bx in range(bw):
            px = [plane[min(by * 8 + y, h - 1)][min(bx * 8 + x, w - 1)]
                  for y in range(8) for x in range(8)]
            row.append(fdct(px))
        rows.append(row)
    return rows


def size_of(v):
    return 0 if v == 0 else abs(v).bit_length()


def bits_of(v, s):
    return v if v >= 0 else v + (1 << s) - 1


class Huffman:
    def __init__(self):
        self.freq = {}

    def count(self, sym):
        self.freq[sym] = self.freq.get(sym, 0) + 1

    def build(self):
        # Code lengths by repeated merging (at most 16 bits for these small tables).
        syms = sorted(self.freq)
        if len(syms) == 1:
            syms.append(256)  # a dummy so that no code is all ones alone
            self.freq[256] = 0
        nodes = [(self.freq[s], [s]) for s in syms]
        length = {s: 0 for s in syms}
        while len(nodes) > 1:
            nodes.sort(key=lambda n: n[0])
            a, b = nodes[0], nodes[1]
            for s in a[1] + b[1]:
                length[s] += 1
            nodes = nodes[2:] + [(a[0] + b[0], a[1] + b[1])]
        # An extra length for the all-ones code that JPEG forbids.
        worst = max((s for s in syms), key=lambda s: (length[s], s))
        length[worst] += 1
        assert max(length.values()) <= 16
        syms = [s for s in sorted(syms, key=lambda s: (length[s], s)) if s != 256]
        self.counts = [0] * 16
        for s in syms:
            self.counts[length[s] - 1] += 1
        self.values = syms
        self.code = {}
        code = 0
        k = 0
        for n in range(1, 17):
            for _ in range(self.counts[n - 1]):
                self.code[syms[k]] = (code, n)
                code += 1
                k += 1
            code <<= 1

    def segment(self, cls, ident):
        body = bytes([cls << 4 | ident]) + bytes(self.counts) + bytes(self.values)
        return b'\xff\xc4' + (len(body) + 2).to_bytes(2, 'big') + body


class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.acc = self.acc << 1 | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = 0
                self.n = 0

    def align(self):
        while self.n:
            self.put(1, 1)


def run_scan(emit_all, tables):
    """Two passes: count symbols, build the tables, then write."""
    for t in tables:
        t.freq = {}
    emit_all(None)
    for t in tables:
        t.build()
    w = BitWriter()
    emit_all(w)
    w.align()
    return bytes(w.out)


def sym(w, table, s):
    if w is None:
        table.count(s)
    else:
        c, n = table.code[s]
        w.put(c, n)


def raw(w, v, n):
    if w is not None and n:
        w.put(v, n)


def encode_dc(w, table, diff):
    s = size_of(diff)
    sym(w, table, s)
    raw(w, bits_of(diff, s), s)


def encode_ac(w, table, coefs, ss, se):
    """Baseline-style AC coding of coefs[ss..se]; True when the band ends in zeros."""
    run = 0
    for k in range(ss, se + 1):
        v = coefs[k]
        if v == 0:
            run += 1
            continue
        while run > 15:
            sym(w, table, 0xF0)
            run -= 16
        s = size_of(v)
        sym(w, table, run << 4 | s)
        raw(w, bits_of(v, s), s)
        run = 0
    return run > 0


def sof(marker, w, h, comps):
    body = bytes([8]) + h.to_bytes(2, 'big') + w.to_bytes(2, 'big') + bytes([len(comps)])
    for ident, hs, vs in comps:
        body += bytes([ident, hs << 4 | vs, 0])
    return b'\xff' + bytes([marker]) + (len(body) + 2).to_bytes(2, 'big') + body


def dqt():
    body = bytes([0]) + bytes(QUANT[z] for z in ZIGZAG)
    return b'\xff\xdb' + (len(body) + 2).to_bytes(2, 'big') + body


def sos(comps, ss, se, ah, al):
    body = bytes([len(comps)])
    for ident, dc, ac in comps:
        body += bytes([ident, dc << 4 | ac])
    body += bytes([ss, se, ah << 4 | al])
    return b'\xff\xda' + (len(body) + 2).to_bytes(2, 'big') + body


def dri(interval):
    return b'\xff\xdd\x00\x04' + interval.to_bytes(2, 'big') if interval else b''


class Restarts:
    """Restart markers after every interval of units (blocks or MCUs) but the last."""

    def __init__(self, interval, units):
        self.interval = interval
        self.units = units
        self.done = 0

    def after_unit(self, wr, flush=None):
        """True when an interval ended here: the caller resets its predictions."""
        self.done += 1
        if not self.interval or self.done % self.interval or self.done == self.units:
            return False
        if flush:
            flush()
        if wr is not None:
            wr.align()
            wr.out += bytes([0xFF, 0xD0 + (self.done // self.interval - 1) % 8])
        return True


def component_planes(w, h, planes, sampling):
    """Each plane subsampled by its sampling factors: (plane, width, height) per component."""
    hmax = max(s[0] for s in sampling)
    vmax = max(s[1] for s in sampling)
    out = []
    for plane, (hs, vs) in zip(planes, sampling):
        cw = (w * hs + hmax - 1) // hmax
        ch = (h * vs + vmax - 1) // vmax
        sub = [[sum(plane[min(y * vmax // vs + j, h - 1)][min(x * hmax // hs + i, w - 1)]
                    for j in range(vmax // vs) for i in range(hmax // hs)) //
                ((vmax // vs) * (hmax // hs)) for x in range(cw)] for y in range(ch)]
        out.append((sub, cw, ch))
    return out


def baseline_scan_per_component(w, h, planes, sampling, restart):
    """Sequential, each component in a scan of its own, tables before every scan."""
    comps = component_planes(w, h, planes, sampling)
    ident = list(range(1, len(comps) + 1))
    out = (b'\xff\xd8' + dqt() + sof(0xC0, w, h, [(ident[i], hs, vs)
                                                  for i, (hs, vs) in enumerate(sampling)]) +
           dri(restart))
    for ci, (sub, cw, ch) in enumerate(comps):
        bw, bh = (cw + 7) // 8, (ch + 7) // 8
        flat = [b for row in plane_blocks(sub, cw, ch, bw, bh) for b in row]
        dc, ac = Huffman(), Huffman()

        def emit(wr):
            pred = 0
            marks = Restarts(restart, len(flat))
            for b in flat:
                encode_dc(wr, dc, b[0] - pred)
                pred = b[0]
                if encode_ac(wr, ac, b, 1, 63):
                    sym(wr, ac, 0x00)
                if marks.after_unit(wr):
                    pred = 0
        data = run_scan(emit, [dc, ac])
        out += dc.segment(0, 0) + ac.segment(1, 0) + sos([(ident[ci], 0, 0)], 0, 63, 0, 0) + data
    return out + b'\xff\xd9'


def baseline_interleaved(w, h, planes):
    """Sequential, every component at 1 x 1 in one scan, one pair of tables."""
    bw, bh = (w + 7) // 8, (h + 7) // 8
    comps = [plane_blocks(plane, w, h, bw, bh) for plane in planes]
    ident = list(range(1, len(comps) + 1))
    dc, ac = Huffman(), Huffman()

    def emit(wr):
        preds = [0] * len(comps)
        for by in range(bh):
            for bx in range(bw):
                for ci, blocks in enumerate(comps):
                    b = blocks[by][bx]
                    encode_dc(wr, dc, b[0] - preds[ci])
                    preds[ci] = b[0]
                    if encode_ac(wr, ac, b, 1, 63):
                        sym(wr, ac, 0x00)
    data = run_scan(emit, [dc, ac])
    return (b'\xff\xd8' + dqt() + sof(0xC0, w, h, [(i, 1, 1) for i in ident]) +
            dc.segment(0, 0) + ac.segment(1, 0) + sos([(i, 0, 0) for i in ident], 0, 63, 0, 0) +
            data + b'\xff\xd9')


def with_adobe_cmyk(jpeg):
    """An Adobe segment of colour transform 0 after the start of image: the four
    components are C, M, Y and K."""
    body = b'Adobe' + bytes([0, 100, 0, 0, 0, 0, 0])
    return jpeg[:2] + b'\xff\xee' + (len(body) + 2).to_bytes(2, 'big') + body + jpeg[2:]


def cmyk_planes(w, h):
    c = [[min(255, 12 * x + 2 * y) for x in range(w)] for y in range(h)]
    m = [[min(255, 14 * y + x) for x in range(w)] for y in range(h)]
    ye = [[200 - 6 * x - 4 * y for x in range(w)] for y in range(h)]
    k = [[255 - 3 * x - 5 * y for x in range(w)] for y in range(h)]
    return [c, m, ye, k]


def grey_baseline(w, h, pixel):
    plane = [[pixel(x, y) for x in range(w)] for y in range(h)]
    bw, bh = (w + 7) // 8, (h + 7) // 8
    blocks = plane_blocks(plane, w, h, bw, bh)
    dc, ac = Huffman(), Huffman()

    def emit(wr):
        pred = 0
        flat = [b for row in blocks for b in row]
        for i, b in enumerate(flat):
            encode_dc(wr, dc, b[0] - pred)
            pred = b[0]
            if encode_ac(wr, ac, b, 1, 63):
                sym(wr, ac, 0x00)
            if i + 1 < len(flat):  # restart interval of one block
                pred = 0
                if wr is not None:
                    wr.align()
                    wr.out += bytes([0xFF, 0xD0 + i % 8])
    data = run_scan(emit, [dc, ac])
    return (b'\xff\xd8' + dqt() + sof(0xC0, w, h, [(1, 1, 1)]) + dc.segment(0, 0) +
            ac.segment(1, 0) + b'\xff\xdd\x00\x04\x00\x01' + sos([(1, 0, 0)], 0, 63, 0, 0) +
            data + b'\xff\xd9')


def progressive(w, h, planes, sampling, script=None, restart=0):
    """planes: full-size planes per component; sampling: (h, v) per component;
    script: the scans, ('dc', al), ('ac', component, ss, se) or ('refine', al), by
    default DC with a bit left, luma AC 1-5, chroma AC, luma AC 6-63, DC refined;
    restart: the restart interval, 0 for none."""
    hmax = max(s[0] for s in sampling)
    vmax = max(s[1] for s in sampling)
    mcux = (w + 8 * hmax - 1) // (8 * hmax)
    mcuy = (h + 8 * vmax - 1) // (8 * vmax)
    comps = []
    for (hs, vs), (sub, cw, ch) in zip(sampling, component_planes(w, h, planes, sampling)):
        blocks = plane_blocks(sub, cw, ch, mcux * hs, mcuy * vs)
        comps.append({'hs': hs, 'vs': vs, 'blocks': blocks,
                      'bw': (cw + 7) // 8, 'bh': (ch + 7) // 8})
    ident = list(range(1, len(comps) + 1))
    out = b'\xff\xd8' + dqt() + sof(0xC2, w, h, [(ident[i], c['hs'], c['vs'])
                                                 for i, c in enumerate(comps)]) + dri(restart)
    # A scan of one component codes its own blocks; a scan of several, whole MCUs.
    single = len(comps) == 1

    def dc_units():
        if single:
            c = comps[0]
            return [[(0, c['blocks'][by][bx])] for by in range(c['bh']) for bx in range(c['bw'])]
        return [[(ci, c['blocks'][my * c['vs'] + by][mx * c['hs'] + bx])
                 for ci, c in enumerate(comps) for by in range(c['vs']) for bx in range(c['hs'])]
                for my in range(mcuy) for mx in range(mcux)]

    def dc_first(al):
        t = Huffman()
        units = dc_units()

        def emit(wr):
            preds = [0] * len(comps)
            marks = Restarts(restart, len(units))
            for unit in units:
                for ci, b in unit:
                    v = b[0] >> al
                    encode_dc(wr, t, v - preds[ci])
                    preds[ci] = v
                if marks.after_unit(wr):
                    preds = [0] * len(comps)
        data = run_scan(emit, [t])
        return t.segment(0, 0) + sos([(i, 0, 0) for i in ident], 0, 0, 0, al) + data

    def dc_refine(al):
        units = dc_units()
        wr = BitWriter()
        marks = Restarts(restart, len(units))
        for unit in units:
            for _, b in unit:
                raw(wr, (b[0] >> al) & 1, 1)
            marks.after_unit(wr)
        wr.align()
        return sos([(i, 0, 0) for i in ident], 0, 0, 1, al) + bytes(wr.out)

    def ac_first(ci, ss, se):
        t = Huffman()
        c = comps[ci]

        def emit(wr):
            eobrun = 0

            def flush():
                nonlocal eobrun
                if eobrun:
                    r = eobrun.bit_length() - 1
                    sym(wr, t, r << 4)
                    raw(wr, eobrun - (1 << r), r)
                    eobrun = 0
            marks = Restarts(restart, c['bh'] * c['bw'])
            for by in range(c['bh']):
                for bx in range(c['bw']):
                    b = c['blocks'][by][bx]
                    band = b[ss:se + 1]
                    if not any(band):
                        eobrun += 1
                        if eobrun == 0x7FFF:
                            flush()
                    else:
                        flush()
                        if encode_ac(wr, t, b, ss, se):
                            eobrun = 1
                    marks.after_unit(wr, flush)
            flush()
        data = run_scan(emit, [t])
        return t.segment(1, 0) + sos([(ident[ci], 0, 0)], ss, se, 0, 0) + data

    if script is None:
        script = ([('dc', 1), ('ac', 0, 1, 5)] + [('ac', ci, 1, 63) for ci in range(1, len(comps))] +
                  [('ac', 0, 6, 63), ('refine', 0)])
    for step in script:
        if step[0] == 'dc':
            out += dc_first(step[1])
        elif step[0] == 'ac':
            out += ac_first(*step[1:])
        else:
            out += dc_refine(step[1])
    return out + b'\xff\xd9'


def rgb_planes(w, h):
    r = [[min(255, 10 * x + 3 * y) for x in range(w)] for y in range(h)]
    g = [[min(255, 12 * y + x) for x in range(w)] for y in range(h)]
    b = [[128 + 4 * x - 5 * y for x in range(w)] for y in range(h)]
    ycc = []
    for plane in range(3):
        ycc.append([[0] * w for _ in range(h)])
    for y in range(h):
        for x in range(w):
            R, G, B = r[y][x], g[y][x], b[y][x]
            ycc[0][y][x] = int(round(0.299 * R + 0.587 * G + 0.114 * B))
            ycc[1][y][x] = int(round(128 - 0.168736 * R - 0.331264 * G + 0.5 * B))
            ycc[2][y][x] = int(round(128 + 0.5 * R - 0.418688 * G - 0.081312 * B))
    return ycc


def array(name, data):
    lines = []
    for i in range(0, len(data), 12):
        lines.append('    ' + ', '.join('0x%02x' % b for b in data[i:i + 12]) + ',')
    return ('const uint8_t k%sBytes[] = {\n%s\n};\n' % (name, '\n'.join(lines)))


def main():
    grey = grey_baseline(13, 9, lambda x, y: 15 * x + 8 * y)
    gw, gh = 16, 16
    grey_prog = progressive(gw, gh, [[[min(255, 14 * x + 2 * y) for x in range(gw)]
                                      for y in range(gh)]], [(1, 1)])
    cw, ch = 24, 20
    colour_prog = progressive(cw, ch, rgb_planes(cw, ch), [(2, 2), (1, 1), (1, 1)])
    grey_64_scans = progressive(gw, gh, [[[min(255, 14 * x + 2 * y) for x in range(gw)]
                                          for y in range(gh)]], [(1, 1)],
                                [('dc', 0)] + [('ac', 0, k, k) for k in range(1, 64)])
    colour_prog_restarts = progressive(cw, ch, rgb_planes(cw, ch), [(2, 2), (1, 1), (1, 1)],
                                       restart=1)
    colour_per_component = baseline_scan_per_component(cw, ch, rgb_planes(cw, ch),
                                                       [(2, 2), (1, 1), (1, 1)], 2)
    kw, kh = 16, 16
    cmyk_baseline = with_adobe_cmyk(baseline_interleaved(kw, kh, cmyk_planes(kw, kh)))
    cmyk_prog = with_adobe_cmyk(progressive(kw, kh, cmyk_planes(kw, kh), [(1, 1)] * 4))
    files = [('GreyBaselineJpeg', grey), ('GreyProgressiveJpeg', grey_prog),
             ('ColourProgressiveJpeg', colour_prog),
             ('GreyProgressive64ScansJpeg', grey_64_scans),
             ('ColourProgressiveRestartsJpeg', colour_prog_restarts),
             ('ColourBaselineScanPerComponentJpeg', colour_per_component),
             ('CmykBaselineJpeg', cmyk_baseline), ('CmykProgressiveJpeg', cmyk_prog)]
    out = ['// JPEG files written by make_jpeg_fixtures.py (do not edit): grey baseline with restart\n'
           '// markers, grey and colour progressive with a Huffman table before every scan, grey\n'
           '// progressive of 64 single-coefficient scans, colour progressive with restart markers,\n'
           '// colour baseline with a scan per component, CMYK baseline and progressive.\n'
           '#include "jpeg_fixtures.h"\n\n#include <cstddef>\n#include <cstdint>\n\nnamespace kit {\nnamespace {\n\n']
    out += [array(n, d) + '\n' for n, d in files]
    out.append('template <std::size_t N>\nstd::string Text(const uint8_t (&bytes)[N]) {\n'
               '  return std::string(reinterpret_cast<const char*>(bytes), N);\n}\n\n'
               '}  // namespace\n\n')
    for n, _ in files:
        out.append('std::string %s() { return Text(k%sBytes); }\n' % (n, n))
    out.append('\n}  // namespace kit\n')
    sys.stdout.write(''.join(out))


main()
