// A conditional that chooses between two whole structs is one of them: its members are read from
// the chosen one (by name, as an element, through a pointer), a member so read is an index like
// any int, and a conditional of struct pointers or arrays is a pointer to the chosen structs.
// result: 31234
int result;
struct pt { int x; int y; };
struct pt s, u, ts[3], *ps;
int t[6];
int main() {
  int one;
  int zero;
  one = 1;
  zero = 0;
  s.x = 1;
  s.y = 2;
  u.x = 3;
  u.y = 4;
  ts[1].x = 5;
  ps = &u;
  t[5] = 5;
  t[(one ? s : u).x] = 1;
  t[(zero ? ts[1] : *ps).y] = 4;
  t[(one ? (zero ? s : u) : ts[2]).x] = 3;
  t[(zero ? ps : &s)->y] = 2;
  t[(zero ? ts : ps)[0].x - 3] = t[(one ? ts : ps)[1].x] - 2;
  result = t[0] * 10000 + t[1] * 1000 + t[2] * 100 + t[3] * 10 + t[4];
  return 0;
}
