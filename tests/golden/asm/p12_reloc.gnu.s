; p12_reloc.zq80asm with every macro call expanded by hand, each call's own
; labels made its own (@src of call 0 is src_0)
RUNAT	.equ 8000h
start:	ld a, T1.len
	ld b, T2.len
	ld hl, T3.at
src_0:	ld hl, src_0
	ld de, RUNAT
	ld bc, progend - src_0
	ldir
	jp RUNAT + main - src_0
main:	ld hl, T1.at
	ld a, T1.len + T2.len
	add a, T3.len
	ld (total), a
	ld b, T3.n
lp_1:	djnz lp_1
	ret
total:	.db 0
T1.len	.equ e_1 - b_1
T1.at	.equ b_1
b_1:	.db 1, 2, 3
	.ds 0, 0FFh
e_1:
T2.len	.equ e_2 - b_2
T2.at	.equ b_2
b_2:	.db 1, 2, 3
	.ds 2, 0FFh
e_2:
T3.len	.equ e_3 - b_3
T3.at	.equ b_3
b_3:	.db 1, 2, 3
	.ds 5, 0FFh
e_3:
T3.n	.equ T3.len / 2
	.dw T1.len, T2.len, T3.len, T3.n
progend:	nop
