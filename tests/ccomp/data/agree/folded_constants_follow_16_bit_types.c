// Constant folding gives what the run-time code would: a hex constant above 0x7FFF is
// unsigned, and sums and products wrap at 16 bits.
// result: 22819
int result;
int x;
int main() {
  x = -6;
  result = ((0x9000 * 3) >> 4) + (x % ((0x8F87 & 7) + 1)) * 10000 + ((0xFFFF + 1) > 0) * 5000;
  result = result + (0xFFFF / 2 == 32767) * 2 + (0x8000 > 1);
  return 0;
}
