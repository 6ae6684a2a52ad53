; The ground-cover clusters' pixel program: the atlas texel (t1) tinted by
; the model colour c = t1 grModelColor, lit between the lit colour D and the
; ambient A by the light map's alpha a (t0): c (a A + (1 - a) D).
; @const c0 grModelColor
; @const c1 lightAmbient
; @const c2 lightDiffusePlusAmbient
ps_1_1
tex t0
tex t1
mul r1, t1, c0
lrp r0, t0.a, c1, c2
mul r0.rgb, r0, r1
+mov r0.a, r1.a
