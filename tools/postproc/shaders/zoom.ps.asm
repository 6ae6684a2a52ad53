; The zoom feedback: the source's colour with MotionBlur.w (the amount) as
; alpha, which the pass blends over the target.
; @const c0 MotionBlur
ps_1_1
tex t0
mov r0.rgb, t0
+mov r0.a, c0.a
