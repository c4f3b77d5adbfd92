// The comma operator runs its left operand for what it does and gives the value of its right one.
// result: 3230
int result;
int g;
int bump() { g = g + 1; return g; }
int pair(int a, int b) { return a * 10 + b; }
int main() {
  int x; int y; int k; int a[3];
  g = 0;
  x = (1, 2);
  y = (bump(), bump(), g * 10);
  k = 0;
  a[1] = 0;
  a[(k++, 1)] = 5;
  if ((x, 0)) x = 9;
  result = pair((x, 1), (y, 2)) * 100 + x * 1000 + y + a[1] + k * 5;
  return 0;
}
