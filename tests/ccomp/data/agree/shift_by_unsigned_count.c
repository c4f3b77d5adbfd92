// A shift has the type of its left operand: an int shifted by an unsigned count stays a signed
// int, shifted arithmetically and compared with sign.
// result: 3
int result;
int x;
unsigned n;
int main() {
  int r;
  r = 0;
  x = -16;
  n = 2;
  if ((x >> n) < 0) r = r + 1;
  if ((x >> n) == -4) r = r + 2;
  result = r;
  return 0;
}
