// A condition that folds to a constant is tested as that constant.
// result: 3
int result;
int main() {
  int r;
  r = 0;
  if ((32767 & 127) << 8) r = r + 1;
  if (1 - 1) r = r + 4;
  if (2 * 3 == 6) r = r + 2;
  result = r;
  return 0;
}
