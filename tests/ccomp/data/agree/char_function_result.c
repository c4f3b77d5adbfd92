// A function declared to return a char returns the value converted to a char: ~0 from an
// unsigned char function is 255, 300 from a char function is 44.
// result: 299
int result;
int zero;
unsigned char low(int x) {
  return ~x;
}
char wrap(int x) {
  return x + 300;
}
int main() {
  result = low(zero) + wrap(zero);
  return 0;
}
