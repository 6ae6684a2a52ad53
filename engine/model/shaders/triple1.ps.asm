; Three textures, blended, material mode 1: the two-texture colour of mode 1
; modulated twice by the third texture, 2 t2 (2 t0 v0 + t1 sat(2 t0.a - 1)),
; with the blended files' alpha.
; @const c0 grModelColor
ps_1_1
tex t0
tex t1
tex t2
mul_x2 r0.rgb, t0, v0
+mov_sat r1.a, t0_bx2.a
mad r0.rgb, t1, r1.a, r0
+add_sat r0.a, t0.a, t0.a
mul_x2 r0.rgb, t2, r0
+mul r0.a, r0.a, c0.a
