// Subscripts holding a conditional (with and without parentheses) or a fetch through a pointer,
// on both sides of assignments and inside another subscript.
// result: 5776
int result;
int a[4];
int b[4];
int c;
int *p;
int main() {
  c = 1;
  p = b;
  a[c ? 1 : 2] = 5;
  a[(c ? 2 : 1)] = 7;
  b[0] = 3;
  a[*p & 7] = a[1] + 1;
  b[a[c ? 1 : 2] & 3] = 9;
  p[c ? 2 : 3] = a[c ? 2 : 1] + b[1];
  result = a[1] * 1000 + a[2] * 100 + a[3] * 10 + b[2];
  return 0;
}
