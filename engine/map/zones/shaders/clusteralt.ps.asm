; The alternate clusters' pixel program, brighter as the alternate terrain
; is: 2 c (a A + (1 - a) D).
; @const c0 grModelColor
; @const c1 lightAmbient
; @const c2 lightDiffusePlusAmbient
ps_1_1
tex t0
tex t1
mul r1, t1, c0
lrp r0, t0.a, c1, c2
mul_x2 r0.rgb, r0, r1
+mov r0.a, r1.a
