// The value of ++ and -- on a char element or a char reached through a pointer is the stored
// byte: it wraps at 8 bits.
// result: 7
// Small C only: ++ and -- on an element or a dereference
int result;
int r[3];
unsigned char ua[2];
char sa[2];
int main() {
  char *p;
  ua[1] = 0;
  sa[1] = 127;
  p = sa + 1;
  r[0] = --ua[1];
  r[1] = ++sa[1];
  r[2] = ++*p;
  result = (r[0] == 255) + (r[1] == -128) * 2 + (r[2] == -127) * 4;
  return 0;
}
