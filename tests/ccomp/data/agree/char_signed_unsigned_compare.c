// A signed char compared with an unsigned char: both are promoted to int first, so -1 < 1 and
// -56 differs from 200 though their bytes are the same.
// result: 55
int result;
char s;
unsigned char u;
char sa[2];
unsigned char ua[2];
int main() {
  int r;
  r = 0;
  s = -1; u = 1;
  if (s < u) r = r + 1;
  if (u > s) r = r + 2;
  if (s != u) r = r + 4;
  s = -56; u = 200;
  if (s == u) r = r + 8;
  if (s <= u) r = r + 16;
  sa[1] = -3; ua[1] = 3;
  if (sa[1] < ua[1]) r = r + 32;
  result = r;
  return 0;
}
