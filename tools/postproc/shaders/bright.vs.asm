; The bright downsample: each quarter-size pixel covers a block of 4 x 4
; source texels, which four bilinear samples at the centres of its 2 x 2
; quads average.
; @const c0 ScreenDimsInv
vs_1_1
def c8, 2, -2, 0, 1
def c9, -1, 1, 0, 0
def c10, 2, 2, 0, 0
def c11, 1, -1, 0, 0
dcl_position v0
mul r0, v0, c8
add oPos, r0, c9
mov r1, c0
; the centre of the block
mad r0, r1, c10, v0
sub oT0.xy, r0, r1
mad oT1.xy, r1, c11.xy, r0
mad oT2.xy, r1, c11.yx, r0
add oT3.xy, r0, r1
