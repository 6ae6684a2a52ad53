; Bloom with saturation: the scene drawn toward its luminance by
; 1 - saturation, then the bloom added.
; @const c0 BloomAmount
; @const c1 PostProcSaturation
ps_1_1
def c2, 0.2125, 0.7154, 0.0721, 0
tex t0
tex t1
dp3 r1, t0, c2
mov_sat r0, c1
lrp r0, r0, t0, r1
mul_x2 r1, t1, c0
add r0, r0, r1
