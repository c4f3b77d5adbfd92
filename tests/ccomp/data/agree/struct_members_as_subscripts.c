// A struct's member, reached by name, through an element or through a pointer, is an index like
// any int (the whole struct is refused there): each store lands in its element.
// result: 5670
int result;
struct pt { int x; int y; };
int t[4];
struct pt s, ts[2], *ps;
int main() {
  s.x = 1;
  ts[1].y = 2;
  ts[0].x = 3;
  ps = ts;
  t[s.x] = 5;
  t[ts[1].y] = 6;
  t[ps->x] = 7;
  result = t[1] * 1000 + t[2] * 100 + t[3] * 10 + t[0];
  return 0;
}
