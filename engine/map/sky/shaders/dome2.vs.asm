; The second dome's vertex program: the position just inside the first
; dome's, both stages at the vertex's coordinates moved by the second
; scroll, and the fog colour as the diffuse colour with the haze, clamped
; to 0..1, as its alpha.
; @const c0 grWorldViewProj 4
; @const c4 skyCloudScroll2
; @const c5 skyHazeScale
; @const c6 grHazeColor
vs_1_1
def c20, 1, 0.99998, 0, 0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
mov r0.xyz, v0
mov r0.w, c20.x
dp4 oPos.x, r0, c0
dp4 oPos.y, r0, c1
dp4 r1.w, r0, c3
mul oPos.z, r1.w, c20.y
mov oPos.w, r1.w
add oT0.xy, v2, c4
add oT1.xy, v2, c4
mov r2.xyz, c6
mad r2.w, v1.x, c5.x, c5.y
min r2.w, r2.w, c20.x
max r2.w, r2.w, c20.z
mov oD0, r2
