// An ordinary expression of ten terms on one line (207 characters) compiles whole: its code
// is staged in one piece before it is written.
// result: 102
int result, a[8];
int main() {
  int b; int c; int d; int e; int f; int g; int h; int i; int j; int k;
  b = 1; c = 2; d = 3; e = 4; f = 5; g = 6; h = 7; i = 1; j = 2; k = 3;
  for (i = 0; i < 8; i++) a[i] = 3 * i - 5;
  i = 1;
  result = (a[i] * a[b & 7] + c * d + e) + (f * g - h * a[j]) + (a[b & 7] / c + d % e) + (f << 3 | g >> 2) + (h ^ a[k] & a[b & 7]) + (c + d + e + f) + (g - h - a[0]) + (a[b & 7] * b * c) + (d % 7 % 3) + (e & f | g ^ h);
  return 0;
}
