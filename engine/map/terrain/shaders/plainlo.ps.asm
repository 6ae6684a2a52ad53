; The plain program of a low-detail chunk: its own texture is the ground
; colour G, lit as on a detailed chunk by the light map (t1):
; G D (1 - a) + G S a.
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
tex t0
tex t1
lrp r1, t1.a, c1, c0
mul r0, t0, r1
