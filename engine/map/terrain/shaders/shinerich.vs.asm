; The richer shine pass's vertex program. The shiny texture is a normal map
; laid over the world's x and y (oT0, "trnShinyScale" repeats a unit); the
; rows that turn its normals into the world go out as oT1 to oT3, with the
; eye vector E in their w for the pixel program's specular lookup. With s
; the normal scale, N the unit world normal, T = (-N.z, N.y, 0) /
; sqrt(N.y^2 + N.z^2) and B = (N.y T.y - N.z T.x, N.z T.z - N.x T.y,
; N.x T.x - N.y T.z), the rows are (s B.x, s B.y, B.z), (s T.z, s T.x, T.y)
; and (s N.x, s N.y, N.z). A normal along x has no T: the root's argument
; is kept from 0 so that such a vertex shines along N. The shine weight is
; the simpler pass's.
; @const c0 grWorldViewProj 4
; @const c4 grWorld 3
; @const c7 grCameraPosition
; @const c8 trnShinyHeight
; @const c9 trnShinyStep
; @const c10 trnShinyStrength
; @const c11 trnConst0
; @const c12 trnShinyScale
; @const c13 trnNScale
vs_1_1
def c20, 0.000001, 0, 0, 0
dcl_position v0
dcl_normal v1
; the position with w 1, whatever the stream holds past x, y and z
mov r8.xyz, v0
mov r8.w, c11.x
dp4 oPos.x, r8, c0
dp4 oPos.y, r8, c1
dp4 oPos.z, r8, c2
dp4 oPos.w, r8, c3
; the world position P, and the normal map's coordinates
dp4 r0.x, r8, c4
dp4 r0.y, r8, c5
dp4 r0.z, r8, c6
mul oT0.xy, r0, c12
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
; T
mul r5.x, r1.y, r1.y
mad r5.x, r1.z, r1.z, r5.x
max r5.x, r5.x, c20.x
rsq r5.x, r5.x
mul r6.x, -r1.z, r5.x
mul r6.y, r1.y, r5.x
mov r6.z, c11.y
; B
mul r7.x, r1.y, r6.y
mad r7.x, -r1.z, r6.x, r7.x
mul r7.y, r1.z, r6.z
mad r7.y, -r1.x, r6.y, r7.y
mul r7.z, r1.x, r6.x
mad r7.z, -r1.y, r6.z, r7.z
; the rows, E in their w
mul oT1.xy, r7, c13.x
mov oT1.z, r7.z
mov oT1.w, r2.x
mul oT2.x, r6.z, c13.x
mul oT2.y, r6.x, c13.x
mov oT2.z, r6.y
mov oT2.w, r2.y
mul oT3.xy, r1, c13.x
mov oT3.z, r1.z
mov oT3.w, r2.z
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
