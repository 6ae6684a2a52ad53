; The fixed material of a low-detail chunk (display mode 4): the built-in
; plain colour with a pass of constant grey laid over it at half weight.
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
def c2, 0.5, 0.5, 0.5, 0.5
tex t0
tex t1
mad_sat r1, 1-t1.a, c0, c1
mul r0, t0, r1
lrp r0, c2, c2, r0
