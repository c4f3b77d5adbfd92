// A call in a later argument of a library routine's call, which calls that routine itself, leaves
// the earlier argument in the routine's parameter cell (reduced from a random program).
// result: -100
#ifdef __SDCC
int Min(int a, int b) { return a < b ? a : b; }
int Max(int a, int b) { return a > b ? a : b; }
#endif
int result;
int f1(int x) {
  int v;
  v = Max(Min(-203, x), 5);
  return v;
}
int main() {
  int v0;
  v0 = 7;
  result = Min(-100, f1(v0));
  return 0;
}
