; The built-in pixel program of two-texture layered materials: the textures
; come in the order of the layers, the lit one second, so that
; colour = t1 v0 + t0 sat(2 t1.a - 1) and alpha = sat(2 t1.a) grConstColor.a.
; The constant names are those every built-in program of models is made
; with, in register order; this program reads the first only.
; @const c0 grConstColor
; @const c1 mdlGlowExtrude
; @const c2 grCamera
; @const c3 mdlGlowAnim
; @const c4 mdlGlowColor
; @const c5 grZhot
; @const c6 grViewProjT0
; @const c7 grViewProjT1
; @const c8 grViewProjT2
; @const c9 grViewProjT3
; @const c10 grOne
; @const c11 grHalf
ps_1_1
tex t0
tex t1
mul r0.rgb, t1, v0
+mov_sat r1.a, t1_bx2.a
mad r0.rgb, t0, r1.a, r0
+add_sat r0.a, t1.a, t1.a
mul r0.a, r0.a, c0.a
