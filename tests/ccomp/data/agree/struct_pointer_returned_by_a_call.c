// A struct pointer returned by a call steps and subscripts by whole structs.
// result: 7351
int result;
struct s { int a; char b; };
struct s sv[4];
struct s *g() { return sv; }
int main() {
  struct s *p;
  sv[1].b = 7;
  sv[2].a = 3;
  g()[3].b = 5;
  p = g() + 1;
  result = p->b * 1000;
  p = &g()[2];
  result = result + p->a * 100;
  result = result + g()[3].b * 10;
  p = 1 + g();
  result = result + (p == &sv[1]);
  return 0;
}
