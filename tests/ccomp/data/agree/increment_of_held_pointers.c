// ++ and -- on a pointer held in an array of pointers or reached through a pointer to pointers
// step by elements of what it points to.
// result: 795
// Small C only: ++ and -- on an element or a dereference
int result;
int a[6];
int *ia[2];
struct s { int a; char b; };
struct s sv[3];
struct s *sp[1];
int **pp;
int *q;
int main() {
  a[3] = 7;
  a[5] = 9;
  sv[2].b = 5;
  ia[1] = a + 6;
  ia[1]--;
  q = a + 1;
  pp = &q;
  ++*pp;
  (*pp)++;
  sp[0] = sv;
  ++sp[0];
  sp[0]++;
  result = *q * 100 + *ia[1] * 10 + sp[0]->b;
  return 0;
}
