; The copy pass: the source as it is.
ps_1_1
tex t0
mov r0, t0
