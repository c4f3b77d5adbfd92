// The value of a compound assignment on an unsigned int (and on a pointer) is unsigned in the
// operator around it: a comparison, a division, a remainder, a shift, a difference.
// Small C only: an assignment used as a value (Fast C refuses it by name)
// result: 255
int result;
unsigned score, u, ua[4], *up;
int *ip; int ia[8];
int main() {
  unsigned v; int n;
  result = 0;
  score = 49800;
  if ((score += 500) > 1000) result = result + 1;
  v = 0;
  if ((v -= 1) / 2 == 32767) result = result + 2;
  u = 0xFFFE;
  if ((u |= 1) >> 1 == 32767) result = result + 4;
  u = 40000;
  if ((u += 0) % 7 == 40000 % 7) result = result + 8;
  ua[2] = 49800;
  if ((ua[2] += 500) > 1000) result = result + 16;
  up = ua + 1; *up = 65000;
  if ((*up -= 2) / 10 == 6499) result = result + 32;
  ip = ia;
  n = (ip += 2) - ia;
  if (n == 2) result = result + 64;
  v = 0x8000;
  if ((v ^= 1) >= 0x8000) result = result + 128;
  return 0;
}
