; Two textures, opaque, material mode 1: as mode 0 with the lit texture
; doubled, 2 t0 v0 + t1 sat(2 t0.a - 1), so that a vertex colour of one half
; shows the texture as it is.
ps_1_1
def c1, 0, 0, 0, 1
tex t0
tex t1
mul_x2 r0.rgb, t0, v0
+mov_sat r1.a, t0_bx2.a
mad r0.rgb, t1, r1.a, r0
+mov r0.a, c1.a
