"""Where the fast tracer's instructions and branch mispredictions go: traversal (node
tests and stack), sphere tests, shading (materials, sky, path bookkeeping), random draws.

    cmake -S . -B build-prof -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-g
    cmake --build build-prof --target quilvane-cli
    valgrind --tool=callgrind --dump-instr=yes --branch-sim=yes --callgrind-out-file=cg.out \
        build-prof/quilvane-cli run --mode single --width 160 --height 90 --spp 8 \
        --no-history --no-submit
    python3 microbench/phase_breakdown.py cg.out build-prof/quilvane-cli ray_color_avx2

(valgrind runs the AVX2 path: it does not emulate AVX-512.) Every instruction of the
function is classified by its inline chain (addr2line -i): a frame from rng.h or rng.cpp
is a random draw; test_sphere() of trace_world.cpp (and its root check) is a sphere
test; a node-test class or the traversal loop of nearest_hit_with() is traversal; the
rest is shading.
Out-of-line callees count by name."""
import re, subprocess, sys, collections
cg, binary, fnpat = sys.argv[1], sys.argv[2], sys.argv[3]
events = None
costs = collections.Counter()  # address -> [Ir, Bcm, Bim]
percost = collections.defaultdict(lambda: [0, 0, 0])
callee_cost = collections.defaultdict(lambda: [0, 0, 0])
names = {}
cur_fn = None
addr = 0
line = 0
skip_next = False
pending_call = None
def parse_pos(tok, prev):
    if tok == '*':
        return prev
    if tok[0] in '+-':
        return prev + int(tok, 0)
    return int(tok, 0)
for raw in open(cg):
    raw = raw.rstrip('\n')
    if raw.startswith('events:'):
        events = raw.split()[1:]
        continue
    m = re.match(r'^(c?fn)=\((\d+)\)(?: (.*))?$', raw)
    if m:
        kind, idx, name = m.groups()
        if name:
            names[idx] = name
        if kind == 'fn':
            cur_fn = names[idx]
        else:
            pending_call = names[idx]
        continue
    if raw.startswith('calls='):
        skip_next = True
        continue
    if not raw or not (raw[0] in '+-*0123456789'):
        continue
    toks = raw.split()
    addr = parse_pos(toks[0], addr)
    line = parse_pos(toks[1], line)
    vals = [int(v) for v in toks[2:]] + [0] * 8
    ev = dict(zip(events, vals))
    c = [ev.get('Ir', 0), ev.get('Bcm', 0), ev.get('Bim', 0)]
    if skip_next:
        skip_next = False
        if cur_fn and fnpat in cur_fn:
            cc = callee_cost[pending_call]
            for i in range(3):
                cc[i] += c[i]
        continue
    if cur_fn and fnpat in cur_fn:
        p = percost[addr]
        for i in range(3):
            p[i] += c[i]
addrs = sorted(percost)
# addr2line -i prints frames per address, but not separated: rerun per address with a marker.
chains = {}
lines = subprocess.run(['addr2line', '-a', '-i', '-f', '-C', '-e', binary] + ['0x%x' % a for a in addrs],
                       capture_output=True, text=True).stdout.split('\n')
cur = None
i = 0
while i < len(lines):
    if lines[i].startswith('0x'):
        cur = int(lines[i], 16)
        chains[cur] = []
        i += 1
        continue
    if cur is not None and i + 1 < len(lines):
        chains[cur].append((lines[i], lines[i + 1]))
    i += 2
def chain(a):
    return chains.get(a, [])
phase = collections.defaultdict(lambda: [0, 0, 0])
for a in addrs:
    frames = chain(a)
    text = ' | '.join(f + ' @ ' + loc for f, loc in frames)
    if 'rng.h' in text or 'rng.cpp' in text:
        ph = 'random draws'
    elif any('test_sphere' in f for f, loc in frames):
        ph = 'sphere tests'
    elif 'Lanes::' in text or 'nearest_hit_with' in text:
        ph = 'traversal (node tests, stack)'
    else:
        ph = 'shading and path'
    for i in range(3):
        phase[ph][i] += percost[a][i]
for name, c in callee_cost.items():
    if 'Rng' in name:
        ph = 'random draws'
    elif 'Lanes' in name:
        ph = 'traversal (node tests, stack)'
    else:
        ph = 'shading and path'
    for i in range(3):
        phase[ph][i] += c[i]
tot = [sum(v[i] for v in phase.values()) for i in range(3)]
print('%-32s %14s %7s %12s %7s' % ('phase', 'instructions', 'share', 'mispredicts', 'share'))
for ph, v in sorted(phase.items(), key=lambda kv: -kv[1][0]):
    print('%-32s %14d %6.1f%% %12d %6.1f%%' % (ph, v[0], 100.0 * v[0] / tot[0], v[1] + v[2],
                                               100.0 * (v[1] + v[2]) / max(1, tot[1] + tot[2])))
print('%-32s %14d %7s %12d' % ('total', tot[0], '', tot[1] + tot[2]))
