; The simpler shine pass's vertex program: the eye vector E and the unit
; world normal N give the reflection R = 2 (E . N) N - E for the cube map
; (oT0), and the shine weight w goes out as the vertex colour: with
; t = clamp((P.z h + s.x) s.y, 0, 1), w = strength (1 - t^2 (s.z t + s.w)),
; full strength low on the ground, none above the shiny height.
; @const c0 grWorldViewProj 4
; @const c4 grWorld 3
; @const c7 grCameraPosition
; @const c8 trnShinyHeight
; @const c9 trnShinyStep
; @const c10 trnShinyStrength
; @const c11 trnConst0
vs_1_1
dcl_position v0
dcl_normal v1
; the position with w 1, whatever the stream holds past x, y and z
mov r8.xyz, v0
mov r8.w, c11.x
dp4 oPos.x, r8, c0
dp4 oPos.y, r8, c1
dp4 oPos.z, r8, c2
dp4 oPos.w, r8, c3
; the world position P
dp4 r0.x, r8, c4
dp4 r0.y, r8, c5
dp4 r0.z, r8, c6
; the unit world normal N
dp3 r1.x, v1, c4
dp3 r1.y, v1, c5
dp3 r1.z, v1, c6
dp3 r1.w, r1, r1
rsq r1.w, r1.w
mul r1.xyz, r1, r1.w
; the eye vector E
add r2.xyz, c7, -r0
dp3 r2.w, r2, r2
rsq r2.w, r2.w
mul r2.xyz, r2, r2.w
; R
dp3 r3.x, r2, r1
add r3.x, r3.x, r3.x
mad oT0.xyz, r3.x, r1, -r2
; t, then w (one constant register an instruction)
mov r5, c9
mul r4.x, r0.z, c8.x
add r4.x, r4.x, r5.x
mul r4.x, r4.x, r5.y
max r4.x, r4.x, c11.y
min r4.x, r4.x, c11.x
mad r4.y, r5.z, r4.x, r5.w
mul r4.z, r4.x, r4.x
mul r4.y, r4.y, r4.z
add r4.y, c11.x, -r4.y
mul oD0, r4.y, c10
