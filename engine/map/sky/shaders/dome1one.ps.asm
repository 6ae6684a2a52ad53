; The first dome of one layer: the ramp R premultiplied by its alpha, under
; the clouds C by their alpha: C.a C + (1 - C.a) R.
ps_1_1
tex t0
tex t1
mul r0.rgb, t0, t0.a
+mov r0.a, t0.a
lrp r0.rgb, t1.a, t1, r0
