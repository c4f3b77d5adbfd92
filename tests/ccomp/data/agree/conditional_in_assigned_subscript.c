// A conditional in the subscript of an assignment's target selects the element.
// result: 5
int result;
int a[4];
int c;
int main() {
  c = 1;
  a[(c ? 1 : 2)] = 5;
  result = a[1];
  return 0;
}
