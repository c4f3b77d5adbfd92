/* A C define tested in column 1 inside blocks: C keeps one branch, and the
   assembler never sees the test. */
#define WIDE
int width;

main() {
#asm
#ifdef WIDE
	ld hl,80
#else
	ld hl,40
#endif
	ld (qwidth),hl
#endasm
  return width;
}

#options
#ifndef WIDE
NARROW	equ 1
#endif
#endoptions
