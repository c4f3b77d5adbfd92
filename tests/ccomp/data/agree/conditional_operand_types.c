// A conditional is an unsigned int when either of its operands is one, whichever is chosen:
// compared, shifted and divided as one.
// result: 1311
int result;
unsigned u;
int i;
unsigned ua[4];
int main() {
  int r;
  u = 3; i = -5;
  ua[1] = 40000;
  r = 0;
  if ((i ? u : 1) > 0) r = r + 1;
  if ((i ? i : u) < 0) r = r + 2;
  if ((i ? ua[1] : 0) > 30000) r = r + 4;
  if ((i ? i : 7) < 0) r = r + 8;
  r = r * 10 + ((i ? i : u) >> 15);
  r = r * 10 + (i ? i : u) / 3000 % 10;
  result = r;
  return 0;
}
