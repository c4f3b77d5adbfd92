// A conditional whose operands are pointers is a pointer: it can be dereferenced (also as the
// target of an assignment), subscripted and stepped by the size of what it points to, and
// it keeps the sign of the chars it points to.
// result: 22939
int result;
int ia[4];
int ib[4];
unsigned char ua[2];
char sa[2];
struct pair { int x; char y; };
struct pair pairs[2];
int main() {
  int c;
  int *p;
  int *q;
  struct pair *pp;
  p = ia;
  q = ib;
  pp = pairs;
  c = 1;
  *(c ? p : q) = 5;
  c = 0;
  *(c ? p : q) = 7;
  (c ? p : q)[2] = 3;
  *((c ? p : q) + 1) = 2;
  (c ? pp : pp + 1)->x = 2;
  ua[1] = 200;
  sa[1] = -2;
  c = ia[0] * 10 + ib[0];
  c = c * 10 + ib[2];
  c = c * 10 + ib[1] + pairs[1].x;
  result = c * 4 + (*(c ? ua + 1 : ua) == 200) * 2 + (*(c ? sa + 1 : sa) == -2);
  return 0;
}
