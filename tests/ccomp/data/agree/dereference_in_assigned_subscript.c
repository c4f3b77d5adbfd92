// A subscript that reads through a pointer and applies an operator selects the element an
// assignment stores into.
// result: 5
int result;
int a[8];
int *p;
int main() {
  p = a;
  a[*p & 7] = 5;
  result = a[0];
  return 0;
}
