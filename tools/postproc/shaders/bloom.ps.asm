; Added bloom: the scene plus the blurred bright image at twice BloomAmount
; (the constant stays inside the 0..1 range of the pixel arithmetic).
; @const c0 BloomAmount
ps_1_1
tex t0
tex t1
mul_x2 r1, t1, c0
add r0, t0, r1
