#!/usr/bin/env python3
# Expected values of the generator tests, computed from the published reference
# algorithms (pcg_basic.c, xoshiro256plusplus.c, xoroshiro128plus.c, splitmix64.c,
# WELL512a as published with its paper) written out independently of the C++ code.
# Run: python3 tests/app/generator_reference.py
M64 = (1 << 64) - 1
M32 = (1 << 32) - 1
def rotl(x, k): return ((x << k) | (x >> (64 - k))) & M64

# PCG32, as in the reference pcg_basic.c
class Pcg:
    def __init__(s, state, inc): s.state, s.inc = state, inc
    def next(s):
        old = s.state
        s.state = (old * 6364136223846793005 + s.inc) & M64
        xs = (((old >> 18) ^ old) >> 27) & M32
        rot = old >> 59
        return ((xs >> rot) | (xs << ((-rot) & 31))) & M32
def pcg_ref_seed(initstate, initseq):  # pcg32_srandom_r: one step, add, one step
    g = Pcg(0, ((initseq << 1) | 1) & M64)
    g.next()
    g.state = (g.state + initstate) & M64
    g.next()
    return g
def pcg_app_seed(initstate, stream):  # the benchmark's seeding: two steps, add, one step
    g = Pcg(0, ((stream << 1) | 1) & M64)
    g.next()
    g.next()
    g.state = (g.state + initstate) & M64
    g.next()
    return g
g = pcg_ref_seed(42, 54)
print("pcg ref(42,54) state", hex(g.state), hex(g.inc), [hex(g.next()) for _ in range(6)])
g = pcg_app_seed(42, 54)
print("pcg app(42,54) state", hex(g.state), [hex(g.next()) for _ in range(4)])
g = Pcg(0x853C49E6748FEA9B, 0xDA3E39CB94B95BDB)
print("pcg static init", [hex(g.next()) for _ in range(3)])

# splitmix64 finaliser
def mix(z):
    z = ((z ^ (z >> 30)) * 0xbf58476d1ce4e5b9) & M64
    z = ((z ^ (z >> 27)) * 0x94d049bb133111eb) & M64
    return z ^ (z >> 31)
G = 0x9e3779b97f4a7c15
def chained(seed, n):
    out = []; x = seed
    for _ in range(n):
        x = mix((x + G) & M64); out.append(x)
    return out
def xoshiro_next(s):
    result = (rotl((s[0] + s[3]) & M64, 23) + s[0]) & M64
    t = (s[1] << 17) & M64
    s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3]; s[2] ^= t; s[3] = rotl(s[3], 45)
    return result
def xoro_next(s):
    s0, s1 = s
    result = (s0 + s1) & M64
    s1 ^= s0
    s[0] = rotl(s0, 24) ^ s1 ^ ((s1 << 16) & M64)
    s[1] = rotl(s1, 37)
    return result
for seed in (0, 1234567):
    s = chained(seed, 4)
    print("xoshiro seed", seed, [hex(w) for w in s], [hex(xoshiro_next(s)) for _ in range(3)])
    s = chained(seed, 2)
    print("xoro seed", seed, [hex(w) for w in s], [hex(xoro_next(s)) for _ in range(3)])
# splitmix64 generator with seed 0: first output (published value 0xe220a8397b1dcdaf)
print("splitmix(0) first", hex(mix(G)))

# LCG
st = 0; out = []
for _ in range(3):
    st = (st * 6364136223846793005 + 1442695040888963407) & M64; out.append(hex(st >> 32))
print("lcg seed0", out)

# Table seeding + MWC + WELL512a (Lomont's published code)
def seed_table(n, seed):
    w = [seed & M32, (seed + 0x9E3779B9) & M32, (seed + 0x3C6EF372) & M32]
    for i in range(3, n): w.append(w[i-3] ^ w[i-2] ^ 0x9E3779B9 ^ i)
    return w
def mwc(Q, st):  # st = [carry, index]
    st[1] = (st[1] + 1) & 4095
    t = Q[st[1]] * 18705 + st[0]
    st[0] = t >> 32
    Q[st[1]] = (0xFFFFFFFE - (t & M32)) & M32
    return Q[st[1]]
Q = seed_table(4096, 12345); st = [362436, 4095]
print("mwc seed 12345 first", [hex(mwc(Q, st)) for _ in range(3)], "carry", st[0])
Q = [0]*4096; st = [362436, 4095]
print("mwc zero table", hex(mwc(Q, st)), st[0])
Q = seed_table(4096, 0); print("table seed0 word3", Q[3], hex(Q[4095]))
def well(V, idx):
    i = idx[0]
    a = V[i]; c = V[(i+13)&15]
    b = (a ^ c ^ (a << 16) ^ (c << 15)) & M32
    c = V[(i+9)&15]; c ^= (c >> 11)
    a = V[i] = b ^ c
    d = a ^ ((a << 5) & 0xDA442D24)
    i = (i + 15) & 15; idx[0] = i
    a = V[i]
    V[i] = (a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28)) & M32
    return V[i]
V = seed_table(16, 777); idx = [0]
print("well seed 777", [hex(w) for w in seed_table(16,777)[:4]], [hex(well(V, idx)) for _ in range(20)], idx[0])

# MWC: the position is process-wide and survives reseeding; a second table shares it.
Q = seed_table(4096, 12345); st = [362436, 4095]
mwc(Q, st)
Q = seed_table(4096, 999)             # reseed: table refilled, carry and index kept
print("mwc reseeded 999 after one draw", hex(mwc(Q, st)), "index", st[1])
A = seed_table(4096, 12345); B = seed_table(4096, 12345)
sa = [362436, 4095]; a1 = mwc(A, sa)
sb = [362436, sa[1]]; b1 = mwc(B, sb)  # own carry, shared position
print("two tools", hex(a1), hex(b1), "b index", sb[1])

# The raw stream (Skelvar2 --stream KEY --seed 12345): every generator seeded
# from 12345 as the program seeds them, PCG32 with stream selector 0; the first
# four 32-bit words (64-bit generators give their low half).
S = 12345
Q = seed_table(4096, S); st = [362436, 4095]
print("stream mwc", [hex(mwc(Q, st)) for _ in range(4)])
V = seed_table(16, S); idx = [0]
print("stream well", [hex(well(V, idx)) for _ in range(4)])
st = S; out = []
for _ in range(4):
    st = (st * 6364136223846793005 + 1442695040888963407) & M64; out.append(hex(st >> 32))
print("stream lcg", out)
g = pcg_app_seed(S, 0)
print("stream pcg32", [hex(g.next()) for _ in range(4)])
s = chained(S, 4)
print("stream xoshiro256pp", [hex(xoshiro_next(s) & M32) for _ in range(4)])
s = chained(S, 2)
print("stream xoroshiro128p", [hex(xoro_next(s) & M32) for _ in range(4)])
