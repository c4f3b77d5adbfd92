// A string literal is the address of its first char: it can be dereferenced and subscripted,
// also when a conditional chooses it.
// result: 237
int result;
int main() {
  int c;
  c = 0;
  result = (*"zw" - 'z') * 1000 + ("abc"[2] - 'a') * 100 + *(c ? "xy" : "zw") - 'z' + 30 +
           (c ? "ab" : "cd")[1] - 'd' + 7;
  return 0;
}
