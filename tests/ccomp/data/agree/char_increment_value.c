// The value of ++ and -- on a char or unsigned char is the stored byte: it wraps at 8 bits.
// result: 127
int result;
int r[6];
unsigned char uc;
char sc;
struct t { char c; unsigned char u; };
struct t st;
int main() {
  unsigned char lu;
  char ls;
  uc = 0;
  sc = 127;
  lu = 255;
  ls = -128;
  st.u = 255;
  st.c = -128;
  r[0] = --uc;
  r[1] = ++sc;
  r[2] = ++lu;
  r[3] = --ls;
  r[4] = ++st.u;
  r[5] = --st.c;
  result = (r[0] == 255) + (r[1] == -128) * 2 + (r[2] == 0) * 4 + (r[3] == 127) * 8;
  result = result + (r[4] == 0) * 16 + (r[5] == 127) * 32 + (--uc + 1 == 255) * 64;
  return 0;
}
