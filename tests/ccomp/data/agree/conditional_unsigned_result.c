// A conditional with an unsigned int on one side is unsigned: -128 compared with it is a large
// unsigned value.
// result: 1
int result;
unsigned u;
int x;
int main() {
  x = -128;
  result = x > (x ? u : 5);
  return 0;
}
