; The alternate fixed material of a low-detail chunk (display mode 4): the
; alternate plain colour with a pass of constant grey laid over it at half weight.
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
def c2, 0.5, 0.5, 0.5, 0.5
tex t0
tex t1
mad r1, 1-t1.a, c0, c1
mul_x2 r0, t0, r1
lrp r0, c2, c2, r0
