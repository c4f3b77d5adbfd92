/* Directives indented by blanks and tabs read as from column 1. */
  #pragma rem 2nd version, buffer 80h bytes
  #define LIMIT 3
	#ifdef NOT_DEFINED
int refused = ;
	#else
int count;
	#endif
  #pragma mblock 4000h
int table[4];
  #pragma endmb

main() {
  count = LIMIT;
  #asm
	ld	hl,(qcount)
	inc	hl
	ld	(qcount),hl
  #endasm
}
