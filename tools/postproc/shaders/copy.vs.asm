; The copy pass: the unit square over the whole screen, sampling each texel
; of the source at its centre.
; @const c0 ScreenDimsInv
vs_1_1
def c8, 2, -2, 0, 1
def c9, -1, 1, 0, 0
def c10, 0.5, 0.5, 0, 0
dcl_position v0
mul r0, v0, c8
add oPos, r0, c9
mov r1, c0
mad oT0.xy, r1, c10, v0
