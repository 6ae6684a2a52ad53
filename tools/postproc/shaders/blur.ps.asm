; Both blurs: the taps' weights, which add up to 1.
ps_1_1
def c0, 0.147914, 0.147914, 0.147914, 0.147914
def c1, 0.487427, 0.487427, 0.487427, 0.487427
def c2, 0.328026, 0.328026, 0.328026, 0.328026
def c3, 0.0366328, 0.0366328, 0.0366328, 0.0366328
tex t0
tex t1
tex t2
tex t3
mul r0, t0, c0
mad r0, t1, c1, r0
mad r0, t2, c2, r0
mad r0, t3, c3, r0
