; The still clusters' vertex program for the built-in materials: the
; swaying program's projection and coordinates without the sway.
; @const c0 grConstColor
; @const c1 lightAmbient
; @const c2 lightDiffusePlusAmbient
; @const c3 znAfs
; @const c4 znConst3
; @const c5 znConst1
; @const c6 znConst2
; @const c7 grZhot
; @const c8 grViewProjT0
; @const c9 grViewProjT1
; @const c10 grViewProjT2
; @const c11 grViewProjT3
; @const c12 grWorldViewT0
; @const c13 grWorldViewT1
; @const c14 grWorldViewT2
; @const c15 grTexTrans0T0
; @const c16 grTexTrans0T1
vs_1_1
dcl_position v0
dcl_texcoord0 v2
mov r5.xyz, v0
mov r5.w, c5.z
dp4 oPos.x, r5, c8
dp4 oPos.y, r5, c9
dp4 oPos.z, r5, c10
dp4 oPos.w, r5, c11
dp4 r6.x, r5, c12
dp4 r6.y, r5, c13
dp4 r6.z, r5, c14
mov r6.w, c5.z
dp4 oT0.x, r6, c15
dp4 oT0.y, r6, c16
mov oT1.xy, v2
