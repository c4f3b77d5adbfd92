// A conditional nested in the middle or the last operand of another, without parentheses,
// also in the subscript of an assignment's target.
// result: 24735
int result;
int a[4];
int main() {
  int r;
  int c;
  int d;
  int e;
  c = 1; d = 0; e = 1;
  r = c ? d ? 1 : 2 : 3;
  r = r * 10 + (d ? 1 : e ? 4 : 5);
  r = r * 10 + (c ? d ? 6 : e ? 7 : 8 : 9);
  r = r * 10 + (d ? 1 : c ? e ? 3 : 2 : 1);
  a[c ? d ? 1 : 2 : 3] = 5;
  r = r * 10 + a[2];
  result = r;
  return 0;
}
