// && and || run their right side only when the left side leaves the answer open: a call there
// happens once here, not three times.
// result: 1011
int result;
int calls;
int bump() {
  calls = calls + 1;
  return 1;
}
int main() {
  int zero;
  int one;
  zero = 0;
  one = 1;
  result = 0;
  if (zero && bump()) result = result + 100;
  if (one || bump()) result = result + 10;
  if (one && bump()) result = result + 1;
  result = result + calls * 1000;
  return 0;
}
