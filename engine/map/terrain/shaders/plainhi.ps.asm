; The plain program of a detailed chunk: the three atlas layers blended by
; their alphas into the ground colour G, lit between the lit colour D and
; the shadowed colour S by the light map's alpha a (t3):
; G D (1 - a) + G S a.
; @const c0 lightDiffusePlusAmbient
; @const c1 lightAmbient
ps_1_1
tex t0
tex t1
tex t2
tex t3
lrp r0, t1.a, t1, t0
lrp r0, t2.a, t2, r0
lrp r1, t3.a, c1, c0
mul r0, r0, r1
