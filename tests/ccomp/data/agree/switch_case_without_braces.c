// A case or default label without braces labels the switch's statement: that statement runs only
// when the label is chosen.
// result: 1812
int result;
int pick(int x) {
  switch (x) case 1: return 10;
  return 2;
}
int both(int x) {
  int r;
  r = 0;
  switch (x) case 2: case 3: r = 7;
  switch (x) default: r = r + 1;
  return r;
}
int main() {
  result = pick(1) + pick(5) + both(3) * 100 + both(4) * 1000;
  return 0;
}
