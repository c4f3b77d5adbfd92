// A member read or written through a dereferenced struct pointer held in an array, or through
// a pointer to pointers, is the member of the struct pointed to.
// result: 5634
int result;
struct s { int v; int w; };
struct s sv[2];
struct s *lst[2];
struct s **pp;
int main() {
  sv[0].w = 5;
  sv[1].w = 6;
  sv[1].v = 3;
  lst[0] = sv;
  lst[1] = &sv[1];
  pp = lst + 1;
  (**pp).v = 4;
  (*lst[0]).v = 3;
  result = (*lst[0]).w * 1000 + (**pp).w * 100 + sv[0].v * 10 + (*lst[1]).v;
  return 0;
}
