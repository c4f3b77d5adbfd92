// An unsigned char is promoted to int before "~" or "-": the negative result shifts right
// with its sign; an unsigned int shifts in zeros.
// result: -11109
int result;
unsigned char u;
unsigned char a[4];
unsigned char *p;
struct s { int a; unsigned char d; };
struct s sv[2];
struct s *sp;
unsigned w;
int main() {
  int r;
  u = 232;
  p = a;
  a[1] = 7;
  sp = sv;
  r = (~u) >> 11;
  r = r * 10 + ((-p[1]) >> 14);
  r = r * 10 + ((~sp->d) >> 14);
  r = r * 10 + ((~sv[1].d) >> 15);
  w = 65535;
  r = r * 10 + (w >> 15);
  result = r;
  return 0;
}
