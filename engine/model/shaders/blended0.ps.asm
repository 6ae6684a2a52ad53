; Two textures, blended, material mode 0: the opaque colour, and an alpha
; that is full where the first texture's alpha is one half or more and fades
; below it, scaled by the model colour's alpha so that a model can fade out:
; sat(2 t0.a) grModelColor.a.
; @const c0 grModelColor
ps_1_1
tex t0
tex t1
mul r0.rgb, t0, v0
+mov_sat r1.a, t0_bx2.a
mad r0.rgb, t1, r1.a, r0
+add_sat r0.a, t0.a, t0.a
mul r0.a, r0.a, c0.a
