// Hexadecimal constants whose digits hold an "e", and a number next to a member access: none of
// them is a floating constant.
// result: 533
int result;
struct pt { int x; int y; } q[2];
int main() {
  q[1].y = 6;
  result = 0x1e3 + 0x1E + 0xE + q[1].y;
  return 0;
}
