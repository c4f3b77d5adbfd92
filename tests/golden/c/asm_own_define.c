/* The assembler's own defines, tested by its conditionals indented as assembly
   is written: the lines reach the assembler as they stand. */
#options
#define PK_TILT_MIRROR
	#ifdef PK_TILT_MIRROR
MIRROR	equ 2
	#else
MIRROR	equ 0
	#endif
#endoptions

int answer(void);

main() {
  return answer();
}

#asm
    #define AVAL 42
qanswer:
    #ifdef AVAL
    ld hl,AVAL
    #else
    ld hl,1
    #endif
	#ifndef PK_TILT_MIRROR
	inc hl
	#endif
	ld de,MIRROR
	add hl,de
	ret
#endasm
