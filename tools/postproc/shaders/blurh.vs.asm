; The horizontal blur: four bilinear taps whose pairs of texels carry the
; weights of a wider kernel; BlurParams.w scales the taps' spread.
; @const c0 BlurParams
vs_1_1
def c8, 2, -2, 0, 1
def c9, -1, 1, 0, 0
def c10, 0.5, 0.5, 0, 0
def c11, -2.24766, -0.444672, 1.33924, 3
dcl_position v0
mul r0, v0, c8
add oPos, r0, c9
mov r1, c0
; the texel centre, and the taps' step in texture units
mad r0, r1, c10, v0
mul r1.x, r1.x, r1.w
mul r2, r1.x, c11
add oT0.x, r0.x, r2.x
mov oT0.y, r0.y
add oT1.x, r0.x, r2.y
mov oT1.y, r0.y
add oT2.x, r0.x, r2.z
mov oT2.y, r0.y
add oT3.x, r0.x, r2.w
mov oT3.y, r0.y
