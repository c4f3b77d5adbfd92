// The operand of "!", "-" and "~" is promoted to int first: on an unsigned char each gives a
// signed int, so the divisions below are signed.
// result: -2660
int result;
unsigned char c;
int main() {
  c = 0;
  result = 114 / -(!c) * 10 + 120 / ~c + 114 / ((!c) - 9) * 100;
  return 0;
}
