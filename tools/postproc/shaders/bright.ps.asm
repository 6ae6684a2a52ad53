; The bright downsample: the mean of the four samples weighted by its own
; luminance, so that dark parts fall away faster than bright ones.
ps_1_1
def c0, 0.2125, 0.7154, 0.0721, 0
tex t0
tex t1
tex t2
tex t3
add_d2 r0, t0, t1
add_d2 r1, t2, t3
add_d2 r0, r0, r1
dp3 r1, r0, c0
mul r0, r0, r1
