; Bloom with saturation and tint. The tint multiplies the dark parts of the
; saturated scene S and screens the bright ones, weighted by the squared
; luminance w: T = w (1 - (1 - S)(1 - tint)) + (1 - w) S tint; the tint's
; amount (PostProcTintColor.a) mixes T over S, and the bloom is added.
; PostProcTintColorComp holds 1 - tint, so that the screen term needs no
; register of its own. Two temporaries suffice with the scalars kept in the
; alpha channels.
; @const c0 BloomAmount
; @const c1 PostProcSaturation
; @const c2 PostProcTintColor
; @const c3 PostProcTintColorComp
ps_1_1
def c4, 0.2125, 0.7154, 0.0721, 0
tex t0
tex t1
dp3 r1, t0, c4
lrp r0.rgb, c1, t0, r1
+mul r0.a, r1.a, r1.a
mul t0.rgb, 1-r0, c3
mul r1.rgb, r0, c2
lrp r1.rgb, r0.a, 1-t0, r1
lrp r0.rgb, c2.a, r1, r0
mul_x2 r1.rgb, t1, c0
add r0.rgb, r0, r1
