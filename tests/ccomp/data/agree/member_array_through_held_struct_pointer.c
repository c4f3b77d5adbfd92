// A member array reached through a struct pointer held in an array can be read and written
// element by element.
// result: 649
int result;
struct s { int k; int v[3]; };
struct s sv[2];
struct s *lst[2];
int main() {
  lst[0] = &sv[1];
  sv[1].v[1] = 6;
  lst[0]->v[2] = 4;
  lst[0]->v[0] = lst[0]->v[1] + 3;
  result = lst[0]->v[1] * 100 + sv[1].v[2] * 10 + sv[1].v[0];
  return 0;
}
