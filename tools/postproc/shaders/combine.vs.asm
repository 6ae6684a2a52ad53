; The bloom combines: the scene at its texel centres (texture 0) and the
; quarter-size bright image a little off them (texture 1), whose bilinear
; filter smooths the blocks of the small target.
; @const c0 ScreenDimsInv
vs_1_1
def c8, 2, -2, 0, 1
def c9, -1, 1, 0, 0
def c10, 0.5, 0.5, 0.125, 0.125
dcl_position v0
mul r0, v0, c8
add oPos, r0, c9
mov r1, c0
mad oT0.xy, r1, c10.xy, v0
mad oT1.xy, r1, c10.zw, v0
