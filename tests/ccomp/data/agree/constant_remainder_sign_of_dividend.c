// A division of constants folded by the compiler follows C as the runtime does: the remainder
// takes the sign of the dividend.
// result: -81
int result;
int main() {
  result = ((-37) % ((45 & 7) - 9)) * 100 + (37 % (-4)) * 10 + (-37) / (-4);
  return 0;
}
