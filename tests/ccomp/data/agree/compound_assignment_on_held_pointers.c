// A compound assignment to a pointer held in an array of pointers or reached through
// a pointer to pointers steps by elements of what it points to.
// result: 7941
int result;
int a[6];
unsigned u[4];
int *ia[2];
unsigned *up[1];
int **pp;
int *q;
int main() {
  a[3] = 7;
  a[5] = 9;
  u[1] = 4;
  ia[0] = a;
  ia[0] += 3;
  ia[1] = a + 6;
  ia[1] -= 1;
  up[0] = u + 3;
  up[0] -= 2;
  q = a + 1;
  pp = &q;
  *pp += 2;
  pp = ia;
  pp[1] += 1;
  pp[1] -= 1;
  result = *ia[0] * 1000 + *ia[1] * 100 + *up[0] * 10 + (*q == 7);
  return 0;
}
