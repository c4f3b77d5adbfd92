// A call in the subscript of an assignment's target (also of a compound one, and of a member
// array reached through a subscripted struct) is a value that selects the element.
// result: 5170
int result;
int a[4];
char b[4];
struct s { int x[3]; char y; };
struct s sv[2];
struct s *sp;
int f(int i) { return i + 1; }
int main() {
  int r;
  sp = sv;
  a[f(1)] = 5;
  a[f(0)] += 2;
  b[f(2)] = -4;
  sv[f(0)].x[f(1)] = 7;
  sp->x[f(0)] = 3;
  r = a[2] * 1000 + a[1] * 100 + b[3] * 10;
  result = r + sv[1].x[2] + sv[0].x[1];
  return 0;
}
