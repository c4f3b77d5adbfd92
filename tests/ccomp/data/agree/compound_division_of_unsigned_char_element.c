// A compound division or remainder of an element reached through a pointer to unsigned chars
// (or of an array of them): the element is promoted to int, so the operation is signed.
// result: 24333
int result;
unsigned char a[4];
unsigned char *p;
unsigned char u;
int main() {
  int r;
  p = a;
  a[1] = 248;
  p[1] /= -16;
  u = 200;
  u /= -8;
  a[2] = 100;
  a[2] %= -7;
  r = a[1] * 100 + u;
  result = r + a[2];
  return 0;
}
