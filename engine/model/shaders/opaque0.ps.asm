; Two textures, opaque, material mode 0: the first texture lit by the
; vertex colour, plus the second where the first's alpha is above one half,
; at full strength where that alpha is 1: t0 v0 + t1 sat(2 t0.a - 1).
ps_1_1
def c1, 0, 0, 0, 1
tex t0
tex t1
mul r0.rgb, t0, v0
+mov_sat r1.a, t0_bx2.a
mad r0.rgb, t1, r1.a, r0
+mov r0.a, c1.a
