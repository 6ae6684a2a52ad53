; The built-in plain material of a low-detail chunk: G sat((1 - a) D + S),
; G its own texture, a the light map's alpha (t1).
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
tex t0
tex t1
mad_sat r1, 1-t1.a, c0, c1
mul r0, t0, r1
