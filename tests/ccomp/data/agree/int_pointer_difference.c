// The difference of two int pointers into one array counts elements, not bytes.
// result: 33
int result;
int a[8];
int *p;
int main() {
  p = a + 3;
  result = (p - a) * 10 + (&a[4] - &a[1]);
  return 0;
}
