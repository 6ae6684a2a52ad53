; The second dome of two layers (t0 and t1), the first weighted w =
; skyBlendWeights0.w: c = w D0 + (1 - w) D1 of the premultiplied clouds,
; then haze c + (1 - haze) fog c.a, alpha c.a.
; @const c0 skyBlendWeights0
ps_1_1
tex t0
tex t1
mul t0.rgb, t0, t0.a
mul t1.rgb, t1, t1.a
lrp r0, c0.a, t0, t1
mul r1.rgb, v0, r0.a
lrp r0.rgb, v0.a, r0, r1
