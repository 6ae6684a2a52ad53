; The second dome of one layer: the second clouds D hazed toward the fog
; colour (v0.rgb) by the haze (v0.a), premultiplied by D's alpha for a
; frame blend of one and one minus the source alpha.
ps_1_1
tex t0
lrp r0.rgb, v0.a, t0, v0
+mov r0.a, t0.a
mul r0.rgb, r0, t0.a
