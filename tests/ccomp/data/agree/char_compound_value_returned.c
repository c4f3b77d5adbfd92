// The value of a compound assignment to an unsigned char, returned as the whole return value of
// an int function, is the byte stored (reduced from a random program, where the char was a
// struct member changed by "<<= 1": SDCC 4.2, the reference, gives such a value of a char that
// is no global with a wrong sign).
// result: 254
int result;
unsigned char d;
int f1() {
  d = 255;
  return d += 255;
}
int main() {
  result = f1();
  return 0;
}
