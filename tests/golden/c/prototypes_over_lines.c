/* Declarations written over several lines, with remarks between their parameters, without a
   return type, before an "#asm" routine: each only declares its function; the library's
   memcmp and strlen are linked, the bodies further down define the others. */
int memcmp(char *a, /* the first */
           char *b, // the second
           int len  // how many bytes
          );
strlen(char *s);
twice(int a);
int add3(int a,
         /* the middle one */ int b,
         int c);
int plus1(
  int a
);
int r[4];

main() {
  r[0] = memcmp("abc", "abi", 3);
  r[1] = strlen("hello") + twice(4);
  r[2] = add3(1, 20, 300);
  r[3] = plus1(41);
}

twice(int a) { return a * 2; }
int add3(int a, int b, int c) { return a + b + c; }

#asm
qplus1:
#ifdef SMALL_C
	pop bc
	pop hl
	push hl
	push bc
#endif
	inc hl
	ret
#endasm
