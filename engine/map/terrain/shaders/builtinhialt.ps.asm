; The alternate built-in plain material of a detailed chunk, brighter:
; 2 G ((1 - a) D + S).
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
tex t0
tex t1
tex t2
tex t3
lrp r0, t1.a, t1, t0
lrp r0, t2.a, t2, r0
mad r1, 1-t3.a, c0, c1
mul_x2 r0, r0, r1
