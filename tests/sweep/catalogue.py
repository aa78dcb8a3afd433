#!/usr/bin/env python3
"""Groups the sweep's failures by invariant and by likely root cause.

    TARVISK_SWEEP_FAILURES=/tmp/sweep.tsv build/tests/tarvisk_tests_sweep \\
        --gtest_filter=Sweep.AcceptedSetUpsPrintTheChartRightRefusedOnesSayWhy
    tests/sweep/catalogue.py /tmp/sweep.tsv > SWEEP_FINDINGS.md

A cause is recognised from the set-up alone (product, media, quality,
halftoning, dye set, input format) and, where a finding names a dye, from that
dye; the first cause that fits a finding is the one it is counted under.  The
rules are hypotheses drawn from looking at the prints: the reproduction line
of each group prints one of its set-ups closely.
"""
import collections
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SELECTION = os.path.join(HERE, '..', 'config', 'selection_data.h')

text = open(SELECTION).read()
CELLS = re.findall(r'"([^"]*)"', text[text.index('kSelectionCells'):])
ROWS = {7: 0, 8: 3, 9: 5, 10: 1, 11: 4, 12: 2, 13: 5, 17: 6, 18: 7, 19: 6, 20: 8, 21: 9, 22: 10}
COLUMNS = [0, -1, 1, 6, 2, 6, 2, 5, 4, 7, 1, 3, 3, 4, 5, 1, 1, 3, 1]
# Levels each tone table is made for (bands + 1).
TONE_LEVELS = {701: 2, 702: 3, 703: 4, 704: 4, 705: 8, 706: 2, 707: 4, 708: 4, 709: 8, 710: 4, 711: 7, 712: 6}

SETUP = re.compile(r'product (\d+) media (\d+) quality (\d+) halftoning (\d+) forceGrayPlain (\d+) format (\d+) '
                   r'input (\d+) dyes (\d+) K (\d+)@(\d+)x(\d+)(?: C (\d+)@(\d+)x(\d+))?')
FIELDS = 'product media quality ht gray fmt inp count kl kx ky cl cx cy'.split()


def parse(setup):
    p = dict(zip(FIELDS, [int(g) if g else 0 for g in SETUP.match(setup).groups()]))
    p['prod'] = 10 if p['product'] == 12 and p['count'] != 6 else p['product']
    t = CELLS[ROWS[p['prod']] * 24 + min(p['quality'], 2) * 8 + COLUMNS[p['media']]]
    p['cell'] = None if t == '-' else [int(x) for x in t.split('/')]
    return p


# (key, title, what the prints show, the fault of issue 15 it matches)
CAUSES = [
    ('format', 'Input formats 1 and 4 accepted, every band refuses them',
     'NxSetConfiguration answers 0 for RGB32 and BGR24 input; NxHalfToneBand then answers -1400 and nothing prints.',
     'not among faults 1-16'),
    ('F4', 'RGB rows lose their last pixels when the width is not a multiple of 4',
     'The chart is 99 pixels wide; on RGB input (formats 0, 2, 3) the one-pixel line in the last column never prints.',
     'fault 4'),
    ('F6', 'KCMY input with colour dyes finer across than the input',
     'Cyan, magenta and yellow print squeezed into the left part of each row (the right half of a flat tint is empty, '
     'ramps break off half-way, solids cover about half); black is right.',
     'fault 6'),
    ('F1', 'Six dyes on product 12 under a threshold-matrix method',
     'Every dye prints only in the left half of its row.', 'fault 1'),
    ('F2', 'forceGrayPlain on the split-resolution set',
     'Black prints only on the left, and rows of the flat tints are blank.', 'fault 2'),
    ('F3', 'Multi-level dyes on non-square planes under methods 0, 7 and 8',
     'The multi-level non-square plane prints nothing at all; the job reports success.', 'fault 3'),
    ('F3+', 'Multi-level dyes on non-square planes under method 4 (dot spacing)',
     'As fault 3, under the dot-spacing method: the plane prints nothing.', 'fault 3 (same symptom, method 4)'),
    ('F5', 'A multi-level dye whose rows are doubled',
     'The output record gives the dye as many buffers as bit planes, so the second row has none of its own: the '
     'second row is lost and the first is inked twice (tints print dark, ramps fold at the top).', 'fault 5'),
    ('F5b', 'Six dyes with black rows doubled (K 600 x 600, colours 600 x 300)',
     'The joint six-dye kernel runs twice into the same rows.', 'fault 5 (second part)'),
    ('rows4', 'A dye more than twice as fine down the page as the row resolution',
     'K at 1200 dpi over colour rows of 300 dpi (K 1200 x 1200 with colour 300 x 300 or 600 x 300): a record carries '
     'two rows of a dye, not four, so what black prints is not the chart (tints far off, ramps fold); accepted '
     'without a word.', 'not among faults 1-16'),
    ('sixheight', 'Six dyes at 600 dpi down the page from 300 dpi input',
     'One output row comes back per input row instead of two: the page prints at half its height.',
     'not among faults 1-16'),
    ('range', 'Byte range reported past a row-sized buffer with two dots per sample',
     'With the six-dye kernels and the split-resolution black the reported range of a row that reaches the last '
     'column runs one byte past a buffer sized to the row (maxInputWidth x xRes / inputXRes dots): the span is '
     'widened to 8 samples before the factor of two.', 'not among faults 1-16'),
    ('F7', 'Dyes at a level count their tone tables were not made for',
     'Tints print far off their level, ramps fold, full ink does not cover (a 2-level dye on a 4-level table prints '
     '0.56 for 0.19; a 4-level dye on a 3-level table never reaches its top level).', 'fault 7'),
    ('F11', 'Split-resolution black prints light', 'Black tints print about a quarter light.', 'fault 11'),
    ('F10', 'Full ink leaves holes with the tone-table diffusion kernels',
     'Solids at 255 cover 99.2-99.4 %.', 'fault 10'),
    ('spacedfull', 'Full ink leaves holes with the dot-spacing kernels (method 4)',
     'Solids at 255 cover 98.4 % (on 2-level colour dyes at the input resolution).',
     'not among faults 1-16 (fault 10 names the tone-table kernels; same symptom)'),
    ('doubledmatrix', 'A binary matrix on doubled black rows',
     'K 1200 x 1200 over colour 600 x 600 under Pattern: black tints print in quarter steps (0.25 for 0.19, 0.75 '
     'for 0.69), as if both rows of a doubled pair took the same matrix row.', 'not among faults 1-16'),
    ('exports', 'The exports disagree on a set-up', 'NxExplainConfiguration or NxMemoryReq answers otherwise than '
     'NxSetConfiguration, or a refusal has no reason.', 'fault 9 if six dyes under methods 5 or 6'),
    ('host', 'The host found the rows wrong', 'A problem the test host saw in the rows handed back.', ''),
    ('unexplained', 'Not matched by any rule above', '', ''),
]


def dye_of(detail):
    m = re.search(r'dye \d+ \(kind (\d+), (\d+) levels\)', detail)
    return (int(m.group(1)), int(m.group(2))) if m else (None, None)


def tone_mismatch(p, method):
    c = p['cell']
    if c is None or method not in (1, 5, 6) or p['count'] == 6:
        return set()
    bad = set()
    if TONE_LEVELS[700 + c[4]] != p['kl']:
        bad.add('K')
    if p['count'] > 1 and TONE_LEVELS[700 + c[5]] != p['cl']:
        bad.add('C')
    return bad


def causes(invariant, setup, detail, method):
    p = parse(setup)
    kind, _ = dye_of(detail)
    rgb = p['fmt'] in (0, 2, 3)
    colour, black, whole = kind is not None and kind != 0, kind == 0, kind is None
    k_ns, c_ns = p['kx'] != p['ky'], p['count'] > 1 and p['cx'] != p['cy']
    k_ml, c_ml = p['kl'] > 2, p['count'] > 1 and p['cl'] > 2
    row_res = p['cy'] if p['count'] > 1 else p['ky']
    split = (p['prod'] == 20 and p['quality'] == 1 and p['media'] == 0 and p['ht'] != 2 and p['count'] == 4 and
             (p['kl'], p['kx'], p['ky'], p['cl'], p['cx'], p['cy']) == (2, 600, 600, 4, 300, 300))
    out = []
    if invariant in ('explanation agrees', 'memory report agrees', 'refusal has a reason'):
        return ['exports']
    if invariant == 'accepted set-up prints':
        if p['fmt'] in (1, 4):
            out.append('format')
        if 'no buffers of its own' in detail:
            out.append('F5')
        if 'down the page' in detail:
            out.append('rows4')
        if 'output rows for' in detail:
            out.append('sixheight')
        if 'runs past' in detail:
            out.append('range')
        return out or ['host']
    if invariant == 'last column inked' and rgb:
        out.append('F4')
    if p['fmt'] == 5 and p['count'] == 4 and p['cx'] > p['inp'] and (colour or whole):
        out.append('F6')
    if p['prod'] == 12 and p['count'] == 6 and method in (0, 7, 8):
        out.append('F1')
    if split and p['gray'] == 1:
        out.append('F2')
    multi_ns = (black and k_ml and k_ns) or (colour and c_ml and c_ns) or (whole and ((k_ml and k_ns) or (c_ml and c_ns)))
    if multi_ns and method in (0, 7, 8):
        out.append('F3')
    if multi_ns and method == 4:
        out.append('F3+')
    if p['count'] > 1 and p['ky'] > row_res and p['kl'] > 2:
        out.append('F5')
    if p['count'] == 6 and p['ky'] > row_res:
        out.append('F5b')
    if p['ky'] > 2 * row_res:
        out.append('rows4')
    if p['count'] == 6 and p['cy'] > p['inp']:
        out.append('sixheight')
    bad = tone_mismatch(p, method)
    if bad and ((black and 'K' in bad) or (colour and 'C' in bad) or whole):
        out.append('F7')
    if split and p['gray'] == 0 and (black or whole):
        out.append('F11')
    if invariant == 'full ink covers' and method in (1, 5, 6):
        out.append('F10')
    if invariant == 'full ink covers' and method == 4:
        out.append('spacedfull')
    if method in (0, 7) and p['count'] > 1 and p['ky'] > row_res and (black or whole):
        out.append('doubledmatrix')
    return out or ['unexplained']


def main(path):
    findings = [line.rstrip('\n').split('\t') for line in open(path) if line.strip()]
    groups = collections.OrderedDict((key, collections.defaultdict(list)) for key, *_ in CAUSES)
    setups_by_cause = collections.defaultdict(set)
    failing = set()
    for invariant, setup, detail, method in findings:
        m = int(method.split()[1])
        cause = causes(invariant, setup, detail, m)[0]
        groups[cause][invariant].append((setup, detail, m))
        setups_by_cause[cause].add(setup)
        failing.add(setup)
    by_invariant = collections.Counter()
    setups_by_invariant = collections.defaultdict(set)
    for invariant, setup, _, _ in findings:
        by_invariant[invariant] += 1
        setups_by_invariant[invariant].add(setup)

    print('# Sweep findings\n')
    print('What `Sweep.AcceptedSetUpsPrintTheChartRightRefusedOnesSayWhy` (tests/sweep) finds on this tree: '
          '%d failing set-ups, %d findings. A finding is one invariant broken on one flat area, ramp, solid or '
          'line of one set-up. Regenerate with the commands at the top of `tests/sweep/catalogue.py`.\n'
          % (len(failing), len(findings)))
    print('Reproduce one set-up (prints the coverage of every section and dye, then the broken invariants):\n')
    print("    TARVISK_SWEEP_ONE='<set-up>' build/tests/tarvisk_tests_sweep \\\n"
          "        --gtest_also_run_disabled_tests --gtest_filter=Sweep.DISABLED_OneSetUp\n")
    print('## By invariant\n')
    print('| Invariant | Set-ups | Findings |')
    print('|---|---|---|')
    for invariant, n in sorted(by_invariant.items()):
        print('| %s | %d | %d |' % (invariant, len(setups_by_invariant[invariant]), n))
    print('\n## By likely root cause\n')
    print('Each finding is counted under the first cause that fits it; a set-up may appear under several causes.\n')
    print('| Cause | Issue 15 | Set-ups | Findings |')
    print('|---|---|---|---|')
    for key, title, _, fault in CAUSES:
        n = sum(len(v) for v in groups[key].values())
        if n:
            print('| %s | %s | %d | %d |' % (title, fault, len(setups_by_cause[key]), n))
    for key, title, shows, fault in CAUSES:
        if not groups[key]:
            continue
        print('\n### %s%s\n' % (title, ' (%s)' % fault if fault else ''))
        if shows:
            print(shows + '\n')
        print('| Invariant | Set-ups | Findings | Methods |')
        print('|---|---|---|---|')
        for invariant, items in sorted(groups[key].items()):
            methods = sorted(set(m for _, _, m in items))
            names = ', '.join('split' if m == 50 else str(m) for m in methods)
            print('| %s | %d | %d | %s |' % (invariant, len(set(s for s, _, _ in items)), len(items), names))
        print('\nReproduce:\n')
        for invariant, items in sorted(groups[key].items()):
            setup, detail, _ = items[0]
            print("- %s: `TARVISK_SWEEP_ONE='%s'` (%s)" % (invariant, setup, detail))


if __name__ == '__main__':
    main(sys.argv[1])
