; The first dome of two layers (ramps t0 and t2, clouds t1 and t3), the
; first weighted w = skyBlendWeights0.w: each texture premultiplied by its
; alpha, sky = w R0 + (1 - w) R1, clouds = w C0 + (1 - w) C1, and the
; clouds over the sky: sky (1 - clouds.a) + clouds.
; @const c0 skyBlendWeights0
ps_1_1
tex t0
tex t1
tex t2
tex t3
mul t0.rgb, t0, t0.a
mul t1.rgb, t1, t1.a
mul t2.rgb, t2, t2.a
mul t3.rgb, t3, t3.a
lrp r0, c0.a, t0, t2
lrp r1, c0.a, t1, t3
mul r0.rgb, r0, 1-r1.a
+mov r0.a, c0.a
add r0.rgb, r0, r1
