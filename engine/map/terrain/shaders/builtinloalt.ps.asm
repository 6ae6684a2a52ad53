; The alternate built-in plain material of a low-detail chunk:
; 2 G ((1 - a) D + S).
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
tex t0
tex t1
mad r1, 1-t1.a, c0, c1
mul_x2 r0, t0, r1
