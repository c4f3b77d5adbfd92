// The address of an element, also one a conditional chooses, can be subscripted (also as the
// target of an assignment), by the size and the sign of the element type.
// result: 9563
int result;
int ia[4];
unsigned char ua[4];
char ca[4];
struct s { int a; unsigned char d; };
struct s sv[3];
int main() {
  int c;
  unsigned char *p;
  c = 1;
  p = ua;
  ua[2] = 201;
  ca[2] = -4;
  ia[3] = 9;
  sv[2].d = 230;
  (&ia[1])[1] = 5;
  (c ? &ia[0] : ia)[1] = 6;
  result = (&ia[1])[2] * 100 + (&ia[0])[2] * 10 + ia[1];
  result = result * 10 + ((c ? &ua[1] : p)[1] == 201) + ((&ca[1])[1] == -4) +
           ((&sv[1])[1].d == 230);
  return 0;
}
