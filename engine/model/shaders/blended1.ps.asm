; Two textures, blended, material mode 1: the lit texture doubled as in the
; opaque mode 1 file, the alpha as in blended mode 0.
; @const c0 grModelColor
ps_1_1
tex t0
tex t1
mul_x2 r0.rgb, t0, v0
+mov_sat r1.a, t0_bx2.a
mad r0.rgb, t1, r1.a, r0
+add_sat r0.a, t0.a, t0.a
mul r0.a, r0.a, c0.a
