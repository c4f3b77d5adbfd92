/* Arithmetic, comparison, logic, bit and assignment operators. */
int a, b, c;

main() {
  a = 7;
  b = 3;
  c = a + b * 2 - (a - b) / 2;
  c = a % b;
  c = (a << 2) | (b >> 1);
  c = a & ~b ^ 5;
  c = a < b || a == 7 && b != 0;
  c = !a;
  c = -b;
  a += 4;
  b -= 1;
  c = a++ + --b;
  c = a > b ? a : b;
}
