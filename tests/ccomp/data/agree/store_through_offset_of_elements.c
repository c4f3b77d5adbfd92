// Stores through computed pointers whose offset is an operator over elements and members.
// result: 1891
int result;
int a[8];
char b[4];
struct s { int a; char b; unsigned c; } t, sv[4], *sp;
int *p;
char *q;
int main() {
  int i; int j;
  p = a; q = b; sp = sv;
  a[0] = 0; a[1] = 1; a[2] = 2;
  i = 1; j = 2;
  *(p + !a[0]) = 11;
  *(p + -a[i] + 3) = 12;
  *(p + ~a[0] + 5) = 13;
  *(p + (a[i] + a[j]) + 2) = 14;
  t.a = 6; t.c = 5;
  *(p + (t.a ^ t.c)) += 100;
  b[0] = 3; b[1] = 1;
  *(q - (b[0] - b[1]) + 2) = 7;
  (sp + (b[0] ^ b[1]) - 2)->a = 9;
  result = a[1] + 2*a[2] + 4*a[4] + 8*a[5] + 16*a[3] + b[0]*32 + sv[0].a * 64;
  return 0;
}
