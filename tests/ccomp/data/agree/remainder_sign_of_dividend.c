// The remainder takes the sign of the dividend, so that (a / b) * b + a % b == a.
// result: 1781
int result;
int main() {
  int a; int b; int c; int r1; int r2; int r3; int ok;
  a = 100; b = -7; c = -100;
  r1 = a % b;
  r2 = c % b;
  r3 = c % 7;
  ok = (a / b) * b + a % b == a;
  result = r1 * 1000 + r2 * 100 + r3 * 10 + ok;
  return 0;
}
