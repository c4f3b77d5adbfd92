// A function declared to return a char returns the value converted to a char: ~0 from an
// unsigned char function is 255, 300 from a char function is 44, also when an int takes it.
// result: 25544
int result;
unsigned char zero;
unsigned char low(int x) {
  return ~zero;
}
char wrap(int x) {
  return x + 300;
}
int main() {
  int a;
  int b;
  a = low(1);
  b = wrap(zero);
  result = a * 100 + b;
  return 0;
}
