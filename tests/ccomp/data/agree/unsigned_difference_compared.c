// An int minus an unsigned is unsigned, and an unsigned char plus an int is an int: the
// comparisons that follow are unsigned and signed.
// result: 7
int result;
unsigned u;
unsigned char c;
int main() {
  int r;
  r = 0;
  u = 5;
  c = 0;
  if ((1 - u) > 1) r = r + 1;
  if (c - 1 < 0) r = r + 2;
  if ((c + u) - 6 > 0) r = r + 4;
  result = r;
  return 0;
}
